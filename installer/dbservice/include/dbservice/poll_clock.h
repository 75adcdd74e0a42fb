// The pauses of the service operations (the one-second polls, the short waits before and after
// a step) go through one replaceable sleep, and the waits for a service measure their time on
// one replaceable clock, so a test can count the pauses instead of waiting, and can let a wait
// of minutes pass in a moment.
#pragma once

#include <functional>

#include "platform/win_types.h"

namespace installer {

using SleepFunction = std::function<void(win::DWORD milliseconds)>;
using ClockFunction = std::function<win::ULONGLONG()>;

// Pauses through the current sleep (win::Sleep unless replaced).
void PollSleep(win::DWORD milliseconds);

// Replaces the sleep; an empty function restores win::Sleep. Returns the one it replaced.
SleepFunction SetPollSleep(SleepFunction sleep);

// Milliseconds on the current clock (win::GetTickCount64 unless replaced).
win::ULONGLONG PollTime();

// Replaces the clock; an empty function restores win::GetTickCount64. Returns the one it replaced.
ClockFunction SetPollClock(ClockFunction clock);

}  // namespace installer
