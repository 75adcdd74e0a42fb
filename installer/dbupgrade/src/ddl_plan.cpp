/*
 * Decides from the text of one DDL statement which catalogue count to read and which count makes
 * the statement superfluous. The kind of statement is found by searching the upper-cased text for
 * a phrase, with the first match deciding, while the names are taken by word position from the
 * text as written. CatalogueQueryText then puts the values, already quoted by the caller, into the
 * chosen query.
 */
#include "dbupgrade/ddl_plan.h"

#include <vector>

#include "dbupgrade/statement_words.h"
#include "platform/gbk.h"

namespace dbupgrade {
namespace {

DdlPlan Plan(CatalogueQuery query, SkipWhen skip, std::string table, std::string item = {}) {
    return DdlPlan{query, skip, std::move(table), std::move(item)};
}

// The table of CREATE INDEX name ON `table`(`column`...): word 4 up to the backquote that
// closes the table name, found as the first "`(`".
std::string CreateIndexTable(const std::string& word) {
    // For "`t`(`c`)" the match is at 2, so the first three characters, "`t`", give the name t.
    const std::size_t at = word.find("`(`");
    if (at == std::string::npos) return "";
    return UnquoteName(word.substr(0, at + 1));
}

}  // namespace

DdlPlan PlanDdlGuard(const std::string& statement) {
    const std::vector<std::string> words = SplitCommaText(statement);
    const std::string upper = win::text::UpperAscii(statement);
    const auto has = [&upper](const char* text) { return upper.find(text) != std::string::npos; };

    if (has("CREATE TABLE"))
        return Plan(CatalogueQuery::Tables, SkipWhen::CountAboveZero, UnquoteName(WordAt(words, 2)));
    if (has("ALTER TABLE")) {
        // In "ALTER TABLE `t` ADD COLUMN `c` int" word 2 is the table and word 5 the column; the
        // index forms have the same positions.
        const auto columnPlan = [&words](SkipWhen skip) {
            return Plan(CatalogueQuery::Columns, skip, UnquoteName(WordAt(words, 2)), UnquoteName(WordAt(words, 5)));
        };
        const auto indexPlan = [&words](SkipWhen skip) {
            return Plan(CatalogueQuery::Statistics, skip, UnquoteName(WordAt(words, 2)),
                        UnquoteName(WordAt(words, 5)));
        };
        if (has("ADD COLUMN")) return columnPlan(SkipWhen::CountAboveZero);
        if (has("DROP COLUMN")) return columnPlan(SkipWhen::CountZero);
        // A plan without a query makes the guard let the statement run.
        if (has("MODIFY COLUMN")) return DdlPlan{};
        if (has("ADD INDEX")) return indexPlan(SkipWhen::CountAboveZero);
        if (has("DROP INDEX"))
            return indexPlan(has("ADD UNIQUE INDEX") ? SkipWhen::CountAboveZero : SkipWhen::CountZero);
        return DdlPlan{};
    }
    if (has("DROP TABLE")) return Plan(CatalogueQuery::Tables, SkipWhen::CountZero, UnquoteName(WordAt(words, 2)));
    if (has("CREATE INDEX")) {
        std::string index = UnquoteName(WordAt(words, 2));
        return Plan(CatalogueQuery::Statistics, SkipWhen::CountAboveZero, CreateIndexTable(WordAt(words, 4)),
                    std::move(index));
    }
    return DdlPlan{};
}

std::string CatalogueQueryText(const DdlPlan& plan, const std::string& quotedSchema, const std::string& quotedTable,
                               const std::string& quotedItem) {
    const char* format = plan.query == CatalogueQuery::Tables    ? kTablesQuery
                         : plan.query == CatalogueQuery::Columns ? kColumnsQuery
                         : plan.query == CatalogueQuery::Statistics ? kStatisticsQuery
                                                                    : "";
    const std::string values[] = {quotedSchema, quotedTable, quotedItem};
    std::string text;
    std::size_t next = 0;
    for (const char* p = format; *p != '\0'; ++p) {
        // The marks are filled from left to right, and inserted text is not scanned again, so a
        // "%s" inside a name stays as it is.
        if (p[0] == '%' && p[1] == 's' && next < 3) {
            text += values[next++];
            ++p;
        } else {
            text += *p;
        }
    }
    return text;
}

}  // namespace dbupgrade
