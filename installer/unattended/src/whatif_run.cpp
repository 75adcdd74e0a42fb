// The what-if run of a setup session.
#include <cstdio>

#include "dbservice/db_provisioning.h"
#include "system_side.h"
#include "unattended/setup_session.h"
#include "unattended/whatif_report.h"

namespace installer {

int SetupSession::WhatIf(const InstallContext& context, const std::string& folderReason, const std::string& packageFile) {
    WhatIfReport report;
    try {
        InstallPlan plan = DecideInstallPlan(context, packageFile);
        ForecastDatabase(context, plan);
        report = DescribePlan(plan, switches_, context, folderReason);
    } catch (const RegistryReadError& error) {
        report.lines = {"What-if: the plan of the run; nothing is changed",
                        std::string("Refused (exit code 3): the registered services cannot be read: ") + error.what()};
        report.exitCode = static_cast<int>(SetupExitCode::FailedBeforeExtraction);
    }
    for (const std::string& line : report.lines) {
        std::fputs((ConsoleText(line) + "\n").c_str(), stdout);
        log_.Line(line);
    }
    std::fflush(stdout);
    phase_ = Phase::AfterRun;
    code_ = report.exitCode;
    return code_;
}

}  // namespace installer
