// Packing one row of a table into the bytes a data page holds.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "jetwriter/jet_database.h"
#include "long_value_store.h"
#include "table_layout.h"

namespace jetwriter {

// longValues holds one store per column (null for columns that are not memo or OLE).
// rowNumber only serves the error messages.
std::vector<std::uint8_t> PackRow(const Table& table, const TableLayout& layout, const Row& row,
                                  std::vector<std::unique_ptr<LongValueStore>>& longValues,
                                  std::size_t rowNumber);

}  // namespace jetwriter
