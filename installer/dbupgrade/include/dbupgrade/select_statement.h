// The queries the installer asks of the script store, read as SQL: a select of every column of
// one table, optionally filtered by comparisons joined with AND and ordered by one column.
// The Jet reader has no SQL engine of its own, so the statement is evaluated here over the
// table's rows.
#pragma once

#include <string>
#include <vector>

#include "dbupgrade/data_packet.h"

namespace dbupgrade {

struct SelectCondition {
    std::string column;
    std::string op;      // = <> < > <= >=
    std::string value;   // the literal: digits, "-1"/"0" for true/false, or the text
    bool isText = false;
};

struct SelectStatement {
    std::string table;
    std::vector<SelectCondition> where;
    std::string orderBy;  // empty: the store's order
    bool descending = false;
};

// Parses "select * from T [where C op V [and ...]] [order by C [asc|desc]]" (keywords in any
// case, names plain or in brackets, literals whole numbers, true, false or quoted text).
// DbError naming what could not be read for anything else.
SelectStatement ParseSelect(const std::string& sql);

// The rows of the table that meet every condition, ordered by the order column; rows that
// compare equal keep the store's order. Jet booleans compare as -1 (true) and 0 (false); NULL
// meets no condition. DbError for a column the table does not have.
DataPacket EvaluateSelect(const SelectStatement& statement, DataPacket table);

}  // namespace dbupgrade
