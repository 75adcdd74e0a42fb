#include "dbservice/poll_clock.h"

#include <utility>

#include "platform/process.h"

namespace installer {

namespace {
SleepFunction& CurrentSleep() {
    static SleepFunction sleep;
    return sleep;
}
ClockFunction& CurrentClock() {
    static ClockFunction clock;
    return clock;
}
}  // namespace

void PollSleep(win::DWORD milliseconds) {
    if (CurrentSleep()) CurrentSleep()(milliseconds);
    else win::Sleep(milliseconds);
}

SleepFunction SetPollSleep(SleepFunction sleep) { return std::exchange(CurrentSleep(), std::move(sleep)); }

win::ULONGLONG PollTime() { return CurrentClock() ? CurrentClock()() : win::GetTickCount64(); }

ClockFunction SetPollClock(ClockFunction clock) { return std::exchange(CurrentClock(), std::move(clock)); }

}  // namespace installer
