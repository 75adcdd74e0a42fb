// The pauses of the service operations (the one-second polls, the short waits before and after
// a step) go through one replaceable sleep, so a test can count them instead of waiting.
#pragma once

#include <functional>

#include "platform/win_types.h"

namespace installer {

using SleepFunction = std::function<void(win::DWORD milliseconds)>;

// Pauses through the current sleep (win::Sleep unless replaced).
void PollSleep(win::DWORD milliseconds);

// Replaces the sleep; an empty function restores win::Sleep. Returns the one it replaced.
SleepFunction SetPollSleep(SleepFunction sleep);

}  // namespace installer
