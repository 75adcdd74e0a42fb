// The table-definition page: counts, the usage-map pointers, the column descriptors and
// names, and the usage maps of the long-value columns.
#pragma once

#include <cstdint>
#include <vector>

#include "jetwriter/jet_database.h"
#include "page_file.h"
#include "table_layout.h"

namespace jetwriter {

struct TableMaps {
    std::uint32_t used{0};  // row pointers of the map rows
    std::uint32_t free{0};
};

struct DefinitionInput {
    const Table* table{nullptr};
    const TableLayout* layout{nullptr};
    bool system{false};
    std::uint32_t rowCount{0};
    TableMaps maps;
    std::vector<TableMaps> longValueMaps;  // per column; used for memo and OLE columns only
};

void WriteTableDefinition(Page& page, const DefinitionInput& input);

}  // namespace jetwriter
