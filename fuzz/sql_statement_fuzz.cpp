// A statement of an upgrade script as the DDL guard reads it: the comma-text word list, the
// names inside the words, the recognised form and the catalogue query it leads to.
#include <cstdint>
#include <string>
#include <vector>

#include "dbupgrade/db_error.h"
#include "dbupgrade/ddl_plan.h"
#include "dbupgrade/statement_words.h"
#include "fuzz_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string statement(fuzz::AsText(data, size));
    const std::vector<std::string> words = dbupgrade::SplitCommaText(statement);
    for (const std::string& word : words) dbupgrade::UnquoteName(word);
    try {
        dbupgrade::WordAt(words, words.size());  // one past the end: always the list error
        __builtin_trap();
    } catch (const dbupgrade::ListIndexError&) {
    }
    try {
        const dbupgrade::DdlPlan plan = dbupgrade::PlanDdlGuard(statement);
        if (plan.query != dbupgrade::CatalogueQuery::None)
            dbupgrade::CatalogueQueryText(plan, "'schema'", "'" + plan.table + "'", "'" + plan.item + "'");
    } catch (const dbupgrade::ListIndexError&) {
        // A statement too short for its form: the guard reports it as an error of the script.
    }
    return 0;
}
