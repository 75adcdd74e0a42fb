// The report of /WHATIF: the plan of the install run (install_plan.h) with the questions
// answered as the switches answer them in a run without a window, one line per item, in the
// log's language, and the exit code that run would end with before its first change (0 when it
// would go on to make changes; 2 or 3 as the run would refuse).
#pragma once

#include <string>
#include <vector>

#include "installer/install_context.h"
#include "pipeline/install_plan.h"
#include "unattended/setup_switches.h"

namespace installer {

struct WhatIfReport {
    std::vector<std::string> lines;  // GBK, one item each
    int exitCode = 0;
};

// folderReason: why the run would use the plan's folder ("given by /DIR", ...). The context is
// the run's (build settings, install drive); it is not changed.
WhatIfReport DescribePlan(const InstallPlan& plan, const SetupSwitches& switches, const InstallContext& context,
                          const std::string& folderReason);

}  // namespace installer
