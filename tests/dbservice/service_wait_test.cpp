// When a wait for a service gives up: one table of what the service reports, look by look once
// a second, and the second at which the wait ends.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "dbservice/service_wait.h"

using namespace installer;

namespace {

using Looks = std::function<std::optional<win::SERVICE_STATUS>(win::ULONGLONG second)>;

win::SERVICE_STATUS Status(win::DWORD state, win::DWORD checkpoint, win::DWORD waitHint) {
    return {win::SERVICE_WIN32_OWN_PROCESS, state, 0, 0, 0, checkpoint, waitHint};
}

struct Case {
    const char* name;
    win::DWORD target;
    ServiceWaitLimits limits;
    Looks looks;
    win::ULONGLONG endsAt;  // the second of the look that ends the wait
};

const Case kCases[] = {
    {"NoProgressEndsAfterTheFifteenSeconds", win::SERVICE_STOPPED, kServiceStopWait,
     [](win::ULONGLONG) { return Status(win::SERVICE_STOP_PENDING, 1, 1000); }, 15},
    {"AFailedQueryIsALookWithoutProgress", win::SERVICE_STOPPED, kServiceStopWait,
     [](win::ULONGLONG) { return std::nullopt; }, 15},
    {"ARunningServiceThatIgnoresTheStopGetsTheFifteenSeconds", win::SERVICE_STOPPED, kServiceStopWait,
     [](win::ULONGLONG) { return Status(win::SERVICE_RUNNING, 0, 0); }, 15},
    {"AStopThatKeepsReportingIsWaitedForUpToTenMinutes", win::SERVICE_STOPPED, kServiceStopWait,
     [](win::ULONGLONG s) { return Status(win::SERVICE_STOP_PENDING, static_cast<win::DWORD>(s + 1), 1000); }, 600},
    {"AStartThatKeepsReportingIsWaitedForUpToThreeMinutes", win::SERVICE_RUNNING, kServiceStartWait,
     [](win::ULONGLONG s) { return Status(win::SERVICE_START_PENDING, static_cast<win::DWORD>(s + 1), 1000); }, 180},
    {"AWaitHintIsHonouredAfterTheLastCheckpoint", win::SERVICE_STOPPED, kServiceStopWait,
     [](win::ULONGLONG) { return Status(win::SERVICE_STOP_PENDING, 1, 60000); }, 61},
    {"CheckpointsEveryFewSecondsWithinTheHintKeepItGoing", win::SERVICE_STOPPED, kServiceStopWait,
     [](win::ULONGLONG s) { return Status(win::SERVICE_STOP_PENDING, static_cast<win::DWORD>(s / 3), 3000); }, 600},
    {"ProgressThatStopsEndsTheWaitOneHintLater", win::SERVICE_STOPPED, kServiceStopWait,
     [](win::ULONGLONG s) {
         return Status(win::SERVICE_STOP_PENDING, static_cast<win::DWORD>(s < 30 ? s : 30), 2000);
     },
     33},
    {"AStateChangeIsProgress", win::SERVICE_STOPPED, kServiceStopWait,
     [](win::ULONGLONG s) {
         return s < 10 ? Status(win::SERVICE_START_PENDING, 1, 10000) : Status(win::SERVICE_STOP_PENDING, 1, 10000);
     },
     21},
    {"AStoppedServiceDoesNotStartByItself", win::SERVICE_RUNNING, kServiceStartWait,
     [](win::ULONGLONG) { return Status(win::SERVICE_STOPPED, 0, 0); }, 0},
    {"AStartThatEndsStoppedEndsTheWaitAtOnce", win::SERVICE_RUNNING, kServiceStartWait,
     [](win::ULONGLONG s) {
         return s < 40 ? Status(win::SERVICE_START_PENDING, static_cast<win::DWORD>(s), 1000)
                       : Status(win::SERVICE_STOPPED, 0, 0);
     },
     40},
    {"PauseAndContinueGetTheFifteenSecondsAlone", win::SERVICE_PAUSED, kServicePauseWait,
     [](win::ULONGLONG s) { return Status(win::SERVICE_PAUSE_PENDING, static_cast<win::DWORD>(s), 1000); }, 15},
};

class PendingWatchTest : public ::testing::TestWithParam<Case> {};

TEST_P(PendingWatchTest, EndsAtTheExpectedLook) {
    const Case& c = GetParam();
    PendingWatch watch(c.target, c.limits);
    win::ULONGLONG second = 0;
    for (; second <= 3600; ++second) {
        const std::optional<win::SERVICE_STATUS> status = c.looks(second);
        if (!watch.KeepWaiting(status ? &*status : nullptr, second * 1000)) break;
    }
    EXPECT_EQ(second, c.endsAt);
}

INSTANTIATE_TEST_SUITE_P(Looks, PendingWatchTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
