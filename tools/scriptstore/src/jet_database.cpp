/*
 * Builds the whole file image in memory, with the catalog treated as one more table. The order of
 * allocation fixes the first pages: header 0, map page 1, catalog 2, then one definition page for
 * each table, so two tables get pages 3 and 4 and their contents start at 5. Rows are packed next,
 * which fills data and long-value pages. Definitions come after that, since they point at usage
 * maps that need the finished page lists.
 */
#include "jetwriter/jet_database.h"

#include <memory>
#include <set>

#include "header_page.h"
#include "jetwriter/jet_error.h"
#include "long_value_store.h"
#include "page_file.h"
#include "row_packer.h"
#include "row_page.h"
#include "table_definition.h"
#include "table_layout.h"
#include "usage_map.h"

namespace jetwriter {
namespace {

constexpr const char* kCatalogName = "MSysObjects";
constexpr std::uint32_t kCatalogPage = 2;  // where every reader starts
constexpr std::int32_t kTableObject = 1;
constexpr std::uint32_t kSystemObjectFlags = 0x80000002;

// Work state of one table. The table is borrowed and must outlive the build; longValues has one
// entry per column, null where the column is not a memo or OLE column.
struct TableBuild {
    const Table* table{nullptr};
    bool system{false};
    std::uint32_t definitionPage{0};
    TableLayout layout;
    std::vector<std::uint32_t> dataPages;
    std::vector<std::unique_ptr<LongValueStore>> longValues;
};

// Widens char by char, which is right for ASCII names only.
std::u16string Wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

Table MakeCatalog(const std::vector<Table>& tables, const std::vector<std::uint32_t>& definitionPages,
                  double creationDate) {
    Table catalog;
    catalog.name = kCatalogName;
    catalog.columns = {
        {"Id", ColumnType::Long},           {"ParentId", ColumnType::Long},
        {"Name", ColumnType::Text, 128},    {"Type", ColumnType::Integer},
        {"DateCreate", ColumnType::DateTime}, {"DateUpdate", ColumnType::DateTime},
        {"Flags", ColumnType::Long},        {"LvProp", ColumnType::Ole},
    };
    // An empty property block rather than NULL: mdbtools' property reader takes a NULL block
    // for data and reads whatever its buffer held.
    const std::vector<std::uint8_t> noProperties{'M', 'R', '2', 0};
    // A table's Id is the number of its definition page, which is how a catalog row leads to the
    // table. The flags 0x80000002 do not fit a signed 32-bit value and are stored as the same
    // bits, -2147483646.
    auto entry = [&](std::uint32_t page, const std::string& name, std::uint32_t flags) {
        catalog.rows.push_back(Row{static_cast<std::int32_t>(page), std::int32_t{0}, Wide(name), kTableObject,
                                   creationDate, creationDate, static_cast<std::int32_t>(flags), noProperties});
    };
    entry(kCatalogPage, kCatalogName, kSystemObjectFlags);
    for (std::size_t i = 0; i < tables.size(); ++i) entry(definitionPages[i], tables[i].name, 0);
    return catalog;
}

// Appends the rows in order and tries only the last data page, so a short row never slips back
// into an earlier page and the stored order stays that of the input.
void FillTable(PageFile& file, TableBuild& build) {
    const Table& table = *build.table;
    build.longValues.resize(table.columns.size());
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (IsLongValue(table.columns[i].type)) build.longValues[i] = std::make_unique<LongValueStore>(file);
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        // Packing comes before the choice of a data page because it may itself allocate long-value
        // pages. Pages are therefore looked up again by number, as growth of the file can move
        // them in memory.
        std::vector<std::uint8_t> row = PackRow(table, build.layout, table.rows[r], build.longValues, r);
        if (build.dataPages.empty() || !RowPage::Fits(file[build.dataPages.back()], row.size())) {
            std::uint32_t page = file.Allocate();
            RowPage::InitData(file[page], build.definitionPage);
            build.dataPages.push_back(page);
        }
        RowPage::Add(file[build.dataPages.back()], row);
    }
}

// Map rows go to page 1 after the global map, and to further map pages when it is full.
class MapRows {
public:
    explicit MapRows(PageFile& file) : file_(file) {}
    std::uint32_t Add(const std::vector<std::uint8_t>& row) {
        if (!RowPage::Fits(file_[page_], row.size())) {
            page_ = file_.Allocate();
            RowPage::InitData(file_[page_], 0);
        }
        // The result is a row pointer with the page above the low byte: row 1 of page 1 gives
        // 0x101.
        return (page_ << 8) | RowPage::Add(file_[page_], row);
    }
    std::uint32_t Add(const std::vector<std::uint32_t>& pages) { return Add(BuildUsageMap(file_, pages)); }

private:
    PageFile& file_;
    std::uint32_t page_{1};
};

// A page counts as having free space when a row of one byte would still fit.
std::vector<std::uint32_t> WithFreeSpace(PageFile& file, const std::vector<std::uint32_t>& pages) {
    std::vector<std::uint32_t> free;
    for (std::uint32_t page : pages)
        if (RowPage::Fits(file[page], 1)) free.push_back(page);
    return free;
}

}  // namespace

std::vector<std::uint8_t> BuildJetDatabase(const std::vector<Table>& tables, double creationDate) {
    // Starting the set with the catalog's own name also rejects a caller's table called
    // MSysObjects.
    std::set<std::string> names{kCatalogName};
    for (const Table& table : tables)
        if (!names.insert(table.name).second) throw JetError("table name " + table.name + " is used twice");

    PageFile file;
    file.Allocate();  // the header, written last
    std::uint32_t mapPage = file.Allocate();
    RowPage::InitData(file[mapPage], 0);
    // Row 0 of page 1 is the database's map of free pages: a freshly written file has none.
    std::vector<std::uint8_t> noFreePages(kUsageMapRowBytes, 0);
    RowPage::Add(file[mapPage], noFreePages);

    std::vector<std::uint32_t> definitionPages;
    // This must be the third allocation, as the catalog has to land on kCatalogPage.
    std::uint32_t catalogPage = file.Allocate();
    for (std::size_t i = 0; i < tables.size(); ++i) definitionPages.push_back(file.Allocate());
    Table catalog = MakeCatalog(tables, definitionPages, creationDate);

    // Sized once: the catalog takes entry 0 and table i takes entry i + 1.
    std::vector<TableBuild> builds(tables.size() + 1);
    builds[0].table = &catalog;
    builds[0].system = true;
    builds[0].definitionPage = catalogPage;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        builds[i + 1].table = &tables[i];
        builds[i + 1].definitionPage = definitionPages[i];
    }
    for (TableBuild& build : builds) build.layout = LayOut(*build.table);
    for (TableBuild& build : builds) FillTable(file, build);

    // Maps wait until every table is filled; a page added afterwards would be absent from them.
    MapRows maps(file);
    for (TableBuild& build : builds) {
        DefinitionInput input;
        input.table = build.table;
        input.layout = &build.layout;
        input.system = build.system;
        input.rowCount = static_cast<std::uint32_t>(build.table->rows.size());
        input.maps.used = maps.Add(build.dataPages);
        input.maps.free = maps.Add(WithFreeSpace(file, build.dataPages));
        input.longValueMaps.resize(build.table->columns.size());
        for (std::size_t i = 0; i < build.longValues.size(); ++i) {
            if (!build.longValues[i]) continue;
            input.longValueMaps[i].used = maps.Add(build.longValues[i]->Pages());
            input.longValueMaps[i].free = maps.Add(build.longValues[i]->PagesWithFreeSpace());
        }
        WriteTableDefinition(file[build.definitionPage], input);
    }
    WriteHeaderPage(file[0], creationDate);
    return file.Image();
}

}  // namespace jetwriter
