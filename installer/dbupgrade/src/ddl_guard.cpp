#include "dbupgrade/db_upgrade.h"
#include "dbupgrade/ddl_plan.h"

namespace dbupgrade {

bool DbUpgrade::GuardDdlStatement(const std::string& statement) {
    const DdlPlan plan = PlanDdlGuard(statement);
    if (plan.query == CatalogueQuery::None) return true;

    // Names come from the statement text: they reach the catalogue only as escaped literals.
    const std::string sql = CatalogueQueryText(plan, Cnt_.QuoteValue(Cnt_.Database()), Cnt_.QuoteValue(plan.table),
                                               Cnt_.QuoteValue(plan.item));
    MySqlQuery query;
    GetData(query, sql);
    const int count = query.FieldByName("c").AsInteger();
    switch (plan.skipWhen) {
        case SkipWhen::CountAboveZero: return count <= 0;
        case SkipWhen::CountZero: return count != 0;
        case SkipWhen::Never: return true;
    }
    return true;
}

}  // namespace dbupgrade
