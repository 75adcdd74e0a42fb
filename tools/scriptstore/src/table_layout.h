// Where each column of a table lives in a row: fixed-length columns at fixed offsets after
// the column count, variable-length ones through the offset table at the row's end.
#pragma once

#include <cstdint>
#include <vector>

#include "jetwriter/jet_database.h"

namespace jetwriter {

struct ColumnSlot {
    bool fixed{false};
    std::uint16_t fixedOffset{0};  // fixed columns
    std::uint16_t fixedSize{0};
    std::uint16_t varIndex{0};     // variable columns
};

struct TableLayout {
    std::vector<ColumnSlot> slots;  // one per column, in column order
    std::uint16_t fixedBytes{0};
    std::uint16_t varCount{0};
};

bool IsLongValue(ColumnType type);
bool IsTextual(ColumnType type);
// Checks the column list (names, types, text sizes) and lays it out.
TableLayout LayOut(const Table& table);

}  // namespace jetwriter
