// What the DDL guard asks of the catalogue for one statement: which form it recognised, which
// catalogue query with which names, and which count means "already done".
#pragma once

#include <string>

namespace dbupgrade {

enum class CatalogueQuery { None, Tables, Columns, Statistics };

// When the count says the statement's effect is already present.
enum class SkipWhen { Never, CountAboveZero, CountZero };

struct DdlPlan {
    CatalogueQuery query = CatalogueQuery::None;
    SkipWhen skipWhen = SkipWhen::Never;
    std::string table;
    std::string item;  // column or index name; empty for the tables query
};

// The catalogue query texts; each %s takes one quoted value (schema, table, column or index).
inline constexpr const char kTablesQuery[] =
    "select count(*) as c from information_schema.tables where table_schema=%s and table_name =%s";
inline constexpr const char kColumnsQuery[] =
    "select count(*) as c from information_schema.columns where table_schema=%s and table_name=%s and "
    "column_name=%s";
inline constexpr const char kStatisticsQuery[] =
    "select count(*) as c from information_schema.statistics where table_schema=%s and table_name=%s and "
    "index_name=%s";

// Reads the statement: the first of the searched texts (CREATE TABLE, ALTER TABLE with its
// sub-forms, DROP TABLE, CREATE INDEX) found anywhere in its upper-case copy decides, and the
// names come from fixed word positions. ListIndexError when a needed word is missing.
// MODIFY COLUMN asks nothing: it runs whether or not the column exists, and a missing column
// is reported by the server as a failed script.
DdlPlan PlanDdlGuard(const std::string& statement);

// The text of the plan's query with the values already quoted (schema first).
std::string CatalogueQueryText(const DdlPlan& plan, const std::string& quotedSchema, const std::string& quotedTable,
                               const std::string& quotedItem);

}  // namespace dbupgrade
