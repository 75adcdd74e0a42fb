// How the installer tells the launcher that it ended by itself. Windows gives a process ended
// from outside (the task manager, `taskkill /f`: TerminateProcess with exit code 1) the same
// exit code 1 as the installer's own "start-up failed, nothing changed", so the code alone
// cannot tell them apart. The launcher names a file in its private unpack folder in an
// environment variable before it starts the installer; the installer writes the code it ends
// with into that file on its way out. A code 1 without that record was not the installer's.
#pragma once

#include <optional>
#include <string>

#include "platform/win_types.h"

namespace common {

constexpr char kExitRecordVariable[] = "BRENNIC_EXIT_RECORD";

// Installer side, first thing at start: takes the record's path from the environment and
// removes the variable, so that the programs the installer starts (the database server, the
// product) neither see nor inherit it. Without the variable nothing is recorded later.
void TakeExitRecord();

// Installer side, right before the process ends: writes `code` to the record taken at start.
// Returns `code`, so that a return from main can pass through it.
int RecordOwnExit(int code);

// Installer side, for the ways out that do not return to main (the window closing itself, a
// cancel during the run): records `code`, flushes what standard output and error hold, and ends
// the process at once, without running destructors that could block.
[[noreturn]] void EndProcessNow(int code);

// Launcher side: the code recorded at `path`, nothing when no (readable) record is there.
std::optional<win::DWORD> ReadRecordedExit(const std::string& path);

}  // namespace common
