/*
 * Maps script rows onto a one-table database image and, for WriteScriptStore, passes it to
 * CommitStoreFile. The image is complete in memory before the output path is touched, so a build
 * that throws leaves an existing store as it was.
 */
#include "jetwriter/script_store.h"

#include <ctime>

#include "jetwriter/jet_database.h"
#include "jetwriter/jet_error.h"
#include "store_file.h"

namespace jetwriter {
namespace {

Value TextOrNull(const std::optional<std::u16string>& text) {
    if (!text) return Null{};
    return *text;
}

double Today() {
    constexpr double kUnixEpochAsOleDate = 25569.0;  // 1970-01-01 counted from 1899-12-30
    // The fraction is the time of day in UTC: 129600 seconds gives 25569 + 1.5 = 25570.5, noon on
    // 1970-01-02.
    return kUnixEpochAsOleDate + static_cast<double>(std::time(nullptr)) / 86400.0;
}

}  // namespace

std::vector<std::uint8_t> BuildScriptStore(const std::vector<ScriptRow>& rows) {
    Table table;
    table.name = kScriptTable;
    table.columns = {
        {"serial_num", ColumnType::Long},
        {"is_commited", ColumnType::Boolean},
        {"s_content", ColumnType::Memo},
        {"s_guid", ColumnType::Text, 255},
        {"s_dec", ColumnType::Text, 255},
    };
    table.rows.reserve(rows.size());
    // Values are matched to columns by position, so both lists must change together.
    for (const ScriptRow& row : rows)
        table.rows.push_back(Row{row.serialNum, row.isCommited, TextOrNull(row.content), TextOrNull(row.guid),
                                 TextOrNull(row.description)});
    return BuildJetDatabase({table}, Today());
}

void WriteScriptStore(const std::string& path, const std::vector<ScriptRow>& rows) {
    CommitStoreFile(path, BuildScriptStore(rows));
}

}  // namespace jetwriter
