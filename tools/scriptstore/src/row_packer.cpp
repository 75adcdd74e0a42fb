/*
 * Turns one row of values into the bytes stored on a data page. A first pass checks each value
 * against its column and sorts it into the null mask, the fixed area or a list of variable fields.
 * A second pass joins these parts and adds the offsets by which variable fields are found. Long
 * values are placed in their column's store during the first pass, so the row itself holds just
 * the field returned.
 */
#include "row_packer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>

#include "jetwriter/jet_error.h"
#include "jetwriter/jet_format.h"
#include "jetwriter/jet_text.h"
#include "little_endian.h"

namespace jetwriter {
namespace {

// Row numbers count from 0 in the code and from 1 in messages.
[[noreturn]] void Fail(const Table& table, const Column& column, std::size_t rowNumber, const std::string& why) {
    throw JetError("table " + table.name + ", row " + std::to_string(rowNumber + 1) + ", column " + column.name +
                   ": " + why);
}

// The value must hold exactly the type asked for, with no conversion: a whole number given for a
// DateTime column is refused. The reference returned points into the caller's row.
template <typename T>
const T& Expect(const Table& table, const Column& column, std::size_t rowNumber, const Value& value,
                const char* what) {
    if (const T* v = std::get_if<T>(&value)) return *v;
    Fail(table, column, rowNumber, std::string("expected ") + what);
}

}  // namespace

// The layout must belong to this table, and longValues needs a store at the index of every memo or
// OLE column that has a value.
std::vector<std::uint8_t> PackRow(const Table& table, const TableLayout& layout, const Row& row,
                                  std::vector<std::unique_ptr<LongValueStore>>& longValues,
                                  std::size_t rowNumber) {
    const std::size_t columns = table.columns.size();
    if (row.size() != columns)
        throw JetError("table " + table.name + ", row " + std::to_string(rowNumber + 1) + ": " +
                       std::to_string(row.size()) + " values for " + std::to_string(columns) + " columns");

    std::vector<std::uint8_t> nullMask((columns + 7) / 8, 0);  // a set bit: not NULL (or true)
    std::vector<std::uint8_t> fixed(layout.fixedBytes, 0);
    std::vector<std::vector<std::uint8_t>> variable(layout.varCount);

    for (std::size_t i = 0; i < columns; ++i) {
        const Column& column = table.columns[i];
        const ColumnSlot& slot = layout.slots[i];
        const Value& value = row[i];
        bool isNull = std::holds_alternative<Null>(value);
        if (column.type == ColumnType::Boolean) {
            // A Boolean has no bytes of its own: its mask bit is the value. Column 9 uses bit 1 of
            // byte 1. Null fails here, as it is not a bool.
            if (Expect<bool>(table, column, rowNumber, value, "yes or no"))
                nullMask[i / 8] = static_cast<std::uint8_t>(nullMask[i / 8] | (1u << (i % 8)));
            continue;
        }
        // A NULL leaves its mask bit clear, its fixed bytes zero and its variable field empty, so
        // the other columns keep their places.
        if (isNull) continue;
        nullMask[i / 8] = static_cast<std::uint8_t>(nullMask[i / 8] | (1u << (i % 8)));
        std::uint8_t* at = slot.fixed ? fixed.data() + slot.fixedOffset : nullptr;
        switch (column.type) {
            case ColumnType::Integer: {
                std::int32_t v = Expect<std::int32_t>(table, column, rowNumber, value, "a whole number");
                if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
                    Fail(table, column, rowNumber, std::to_string(v) + " does not fit 16 bits");
                // The low 16 bits keep the two's complement form, so -1 is stored as FF FF.
                Put16(at, static_cast<std::uint32_t>(v));
                break;
            }
            case ColumnType::Long:
                Put32(at, static_cast<std::uint32_t>(Expect<std::int32_t>(table, column, rowNumber, value, "a whole number")));
                break;
            case ColumnType::DateTime: {
                double d = Expect<double>(table, column, rowNumber, value, "a date");
                std::memcpy(at, &d, 8);  // the file and this machine are both little-endian
                break;
            }
            case ColumnType::Text: {
                const auto& text = Expect<std::u16string>(table, column, rowNumber, value, "text");
                // The limit counts UTF-16 units, so a character outside the basic plane uses two.
                if (text.size() > column.maxChars)
                    Fail(table, column, rowNumber, "text of " + std::to_string(text.size()) + " characters exceeds " +
                                                       std::to_string(column.maxChars));
                // The encoder knows nothing of tables, so its error is raised again with table,
                // row and column in front.
                try {
                    variable[slot.varIndex] = EncodeJetText(text, true);
                } catch (const JetError& e) {
                    Fail(table, column, rowNumber, e.what());
                }
                break;
            }
            case ColumnType::Memo: {
                const auto& text = Expect<std::u16string>(table, column, rowNumber, value, "text");
                try {
                    // The length in characters decides whether compression is allowed; the encoder
                    // may still compress a longer text that starts with U+FEFF.
                    std::vector<std::uint8_t> data = EncodeJetText(text, text.size() <= kMaxCompressedMemoChars);
                    variable[slot.varIndex] = longValues[i]->Field(data);
                } catch (const JetError& e) {
                    Fail(table, column, rowNumber, e.what());
                }
                break;
            }
            case ColumnType::Ole: {
                const auto& bytes = Expect<std::vector<std::uint8_t>>(table, column, rowNumber, value, "bytes");
                try {
                    variable[slot.varIndex] = longValues[i]->Field(bytes);
                } catch (const JetError& e) {
                    Fail(table, column, rowNumber, e.what());
                }
                break;
            }
            // Handled before the switch; the case just completes the list of column types.
            case ColumnType::Boolean: break;
        }
    }

    // count, fixed part, variable data, then (backwards) the end offset, the offsets of the
    // variable columns from last to first, their count, and the null mask. The row is sized
    // once and written in place.
    std::size_t variableBytes = 0;
    for (const auto& data : variable) variableBytes += data.size();
    // Two bytes for each variable column, plus two for the end offset and two for the count, so
    // two columns take 8 bytes. Without variable columns there is no trailer.
    const std::size_t trailer = layout.varCount > 0 ? 2 * (variable.size() + 2) : 0;
    std::vector<std::uint8_t> out(2 + fixed.size() + variableBytes + trailer + nullMask.size());
    std::size_t used = 0;
    auto put16 = [&](std::size_t v) {
        Put16(out.data() + used, static_cast<std::uint32_t>(v));
        used += 2;
    };
    auto copy = [&](const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), out.begin() + static_cast<std::ptrdiff_t>(used));
        used += bytes.size();
    };
    put16(columns);
    copy(fixed);
    std::vector<std::size_t> offsets;
    for (const auto& data : variable) {
        // Offsets count from the start of the row, including the leading column count. With 4
        // fixed bytes and fields of 10 and 5 bytes they are 6 and 16, the end is 21, and the
        // trailer reads 21, 16, 6, 2. An empty field shares its offset with whatever follows it.
        offsets.push_back(used);
        copy(data);
    }
    if (layout.varCount > 0) {
        put16(used);
        for (std::size_t k = offsets.size(); k-- > 0;) put16(offsets[k]);
        put16(layout.varCount);
    }
    copy(nullMask);
    // The extra 2 bytes are the row's entry in the page's offset table, which leaves 4080 for the
    // row itself.
    if (out.size() + 2 > kRowPageCapacity)
        throw JetError("table " + table.name + ", row " + std::to_string(rowNumber + 1) + " needs " +
                       std::to_string(out.size()) + " bytes, more than a page holds");
    return out;
}

}  // namespace jetwriter
