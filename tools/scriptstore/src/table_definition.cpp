/*
 * Builds the definition of one table as a growing byte vector and copies it onto its page at the
 * end. The order of the appends is the format: fixed header, column descriptors, column names,
 * then the usage maps of the long-value columns. The input's layout must come from LayOut for the
 * same table, because slots are matched to columns by index.
 */
#include "table_definition.h"

#include <cstring>

#include "jetwriter/jet_error.h"
#include "little_endian.h"

namespace jetwriter {
namespace {

// Present in every table definition and repeated in each column descriptor.
constexpr std::uint32_t kTableMagic = 0x0659;
constexpr std::uint8_t kUserTable = 0x4E;
constexpr std::uint8_t kSystemTable = 0x53;
constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr std::uint8_t kFixedLength = 0x01;
constexpr std::uint8_t kNullableFlag = 0x02;
constexpr std::uint8_t kCompressedUnicode = 0x01;

std::uint16_t StoredLength(const Column& column, const ColumnSlot& slot) {
    // Text is sized at two bytes a character, so 50 characters store 100. Memo and OLE columns
    // give 0, as does Boolean.
    if (column.type == ColumnType::Text) return static_cast<std::uint16_t>(column.maxChars * 2);
    return slot.fixed ? slot.fixedSize : 0;
}

}  // namespace

void WriteTableDefinition(Page& page, const DefinitionInput& input) {
    const Table& table = *input.table;
    const TableLayout& layout = *input.layout;
    const auto columns = static_cast<std::uint32_t>(table.columns.size());

    std::vector<std::uint8_t> d;
    d.push_back(0x02);
    d.push_back(0x01);
    Append16(d, 0);            // free space, set below
    Append32(d, 0);            // no continuation page
    Append32(d, 0);            // definition length, set below
    Append32(d, kTableMagic);
    Append32(d, input.rowCount);
    Append32(d, 0);            // next autonumber
    d.push_back(0x01);
    d.insert(d.end(), 15, 0);
    d.push_back(input.system ? kSystemTable : kUserTable);
    Append16(d, columns);      // columns a row may have
    Append16(d, layout.varCount);
    Append16(d, columns);
    // With both index counts at 0, no index data is written between the header and the
    // descriptors.
    Append32(d, 0);            // logical indexes
    Append32(d, 0);            // physical indexes
    Append32(d, input.maps.used);
    Append32(d, input.maps.free);

    for (std::uint32_t i = 0; i < columns; ++i) {
        const Column& column = table.columns[i];
        const ColumnSlot& slot = layout.slots[i];
        d.push_back(static_cast<std::uint8_t>(column.type));
        Append32(d, kTableMagic);
        Append16(d, i);
        Append16(d, slot.fixed ? 0 : slot.varIndex);
        Append16(d, i);
        if (IsTextual(column.type)) {
            Append16(d, kGeneralSortOrder);
            Append16(d, 0);
        } else {
            Append32(d, 0);
        }
        // A fixed column gets both bits, 0x03, and a variable one 0x02.
        d.push_back(static_cast<std::uint8_t>(kNullableFlag | (slot.fixed ? kFixedLength : 0)));
        d.push_back(IsTextual(column.type) ? kCompressedUnicode : 0);
        Append32(d, 0);
        Append16(d, slot.fixed ? slot.fixedOffset : 0);
        Append16(d, StoredLength(column, slot));
    }
    for (const Column& column : table.columns) {
        // The length is in bytes: "s_guid" is written as 12 and then six 16-bit units. Widening a
        // char is enough because LayOut admits only printable ASCII names.
        Append16(d, static_cast<std::uint32_t>(column.name.size() * 2));
        for (char c : column.name) Append16(d, static_cast<unsigned char>(c));
    }
    for (std::uint32_t i = 0; i < columns; ++i) {
        // longValueMaps is indexed by column number, so it needs entries up to the last memo or
        // OLE column; at() throws if one is missing.
        if (!IsLongValue(table.columns[i].type)) continue;
        Append16(d, i);
        Append32(d, input.longValueMaps.at(i).used);
        Append32(d, input.longValueMaps.at(i).free);
    }
    Append16(d, 0xFFFF);

    // Must come before the copy, which would otherwise run past the page.
    if (d.size() > kPageSize) throw JetError("the definition of table " + table.name + " does not fit one page");
    Put16(&d[2], static_cast<std::uint32_t>(kPageSize - d.size()));
    // The length leaves out the 8 bytes before this field: a definition of 400 bytes stores 392
    // here and 3696 as free space.
    Put32(&d[8], static_cast<std::uint32_t>(d.size() - 8));
    page.fill(0);
    std::memcpy(page.data(), d.data(), d.size());
}

}  // namespace jetwriter
