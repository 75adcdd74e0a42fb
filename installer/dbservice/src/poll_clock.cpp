/*
 * Waits through a replaceable function, and through the system's Sleep while none is set.
 */
#include "dbservice/poll_clock.h"

#include <utility>

#include "platform/process.h"

namespace installer {

namespace {
SleepFunction& Current() {
    static SleepFunction sleep;
    return sleep;
}
}  // namespace

void PollSleep(win::DWORD milliseconds) {
    if (Current()) Current()(milliseconds);
    else win::Sleep(milliseconds);
}

// Hands back the replaced function so the caller can restore it.
SleepFunction SetPollSleep(SleepFunction sleep) { return std::exchange(Current(), std::move(sleep)); }

}  // namespace installer
