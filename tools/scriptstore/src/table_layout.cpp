/*
 * Validates a table and gives each column its place in a row, in a single pass over the columns.
 * LayOut throws at the first rule broken, so later steps can rely on the name, count and size
 * limits checked here.
 */
#include "table_layout.h"

#include <set>

#include "jetwriter/jet_error.h"

namespace jetwriter {
namespace {

// Boolean and the variable-length types all give 0, so a size of 0 does not tell whether a column
// is fixed; IsFixed decides that.
std::uint16_t FixedSize(ColumnType type) {
    switch (type) {
        case ColumnType::Boolean: return 0;  // the value is the null-mask bit
        case ColumnType::Integer: return 2;
        case ColumnType::Long: return 4;
        case ColumnType::DateTime: return 8;
        default: return 0;
    }
}

bool IsFixed(ColumnType type) {
    return type == ColumnType::Boolean || type == ColumnType::Integer || type == ColumnType::Long ||
           type == ColumnType::DateTime;
}

void CheckName(const std::string& what, const std::string& name) {
    if (name.empty() || name.size() > 64) throw JetError(what + " name '" + name + "' must have 1 to 64 characters");
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E) throw JetError(what + " name '" + name + "' must be printable ASCII");
}

}  // namespace

bool IsLongValue(ColumnType type) { return type == ColumnType::Memo || type == ColumnType::Ole; }

bool IsTextual(ColumnType type) { return type == ColumnType::Text || type == ColumnType::Memo; }

TableLayout LayOut(const Table& table) {
    CheckName("table", table.name);
    if (table.columns.empty() || table.columns.size() > 255)
        throw JetError("table " + table.name + " must have 1 to 255 columns");
    TableLayout layout;
    std::set<std::string> names;
    for (const Column& column : table.columns) {
        CheckName("column", column.name);
        if (!names.insert(column.name).second)
            throw JetError("table " + table.name + " has two columns named " + column.name);
        if (column.type == ColumnType::Text && (column.maxChars < 1 || column.maxChars > 255))
            throw JetError("text column " + column.name + " must hold 1 to 255 characters");
        ColumnSlot slot;
        slot.fixed = IsFixed(column.type);
        if (slot.fixed) {
            // Fixed and variable columns are numbered separately. Long, Boolean, Text, Integer
            // gives the fixed columns offsets 0, 4 and 4, since Boolean takes no bytes, leaves
            // fixedBytes at 6 and gives Text varIndex 0. With at most 255 columns of 8 bytes the
            // sum stays within 16 bits.
            slot.fixedOffset = layout.fixedBytes;
            slot.fixedSize = FixedSize(column.type);
            layout.fixedBytes = static_cast<std::uint16_t>(layout.fixedBytes + slot.fixedSize);
        } else {
            slot.varIndex = layout.varCount++;
        }
        layout.slots.push_back(slot);
    }
    return layout;
}

}  // namespace jetwriter
