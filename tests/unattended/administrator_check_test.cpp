// The installer run by a user without administrator rights (the stand-in's standard user): it
// ends with exit code 1 and a reason before it touches the machine, whichever way it is started
// without dialogs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gbk.h"
#include "platform/user_rights.h"
#include "refused_start.h"

using namespace testing_support;

namespace {

// The parameter is the list of switches that starts the installer without dialogs.
class AdministratorCheck : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(AdministratorCheck, StandardUserIsRefusedBeforeAnyChange) {
    TempMachine machine;
    PrepareRefusedStart(machine);
    win::machine::SetStandardUser(true);
    EXPECT_EQ(win::IsUserAnAdmin(), win::FALSE);

    const RefusedStart start = StartRefusedInstaller(machine, GetParam());
    EXPECT_EQ(start.status, 1);
    const std::string reason = win::text::GbkToUtf8("管理员权限");
    EXPECT_NE(start.err.find(reason), std::string::npos) << start.err;
    EXPECT_NE(start.log.find(reason), std::string::npos) << start.log;
    ExpectNothingChanged(start);

    win::machine::SetStandardUser(false);
    EXPECT_EQ(win::IsUserAnAdmin(), win::TRUE);
}

// /SILENT is paired with /SUPPRESSMSGBOXES, so that neither way of starting waits for an answer.
INSTANTIATE_TEST_SUITE_P(WithoutDialogs, AdministratorCheck,
                         ::testing::Values(std::vector<std::string>{"/VERYSILENT"},
                                           std::vector<std::string>{"/SILENT", "/SUPPRESSMSGBOXES"}));

}  // namespace
