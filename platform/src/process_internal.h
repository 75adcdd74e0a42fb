// Shared inner workings of the process, batch and service calls.
#pragma once

#include <sys/types.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/handles.h"
#include "platform/win_types.h"

namespace win::detail {

// --- Command lines ---

// Splits argument text by the Windows rules (blanks separate outside quotes; 2n backslashes
// before a quote give n backslashes and a quote that toggles quoting, 2n+1 give n and a literal
// quote; "" inside quotes is a literal quote; other backslashes are literal).
std::vector<std::string> SplitArguments(std::string_view text);

// What a command line runs.
struct Program {
    enum class Kind { Host, Batch, Builtin };
    Kind kind = Kind::Host;
    std::string windowsPath;  // the executable or batch file; for built-ins C:\Windows\System32\<name>.exe
    std::string hostPath;     // the host file (Host and Batch)
    std::string builtin;      // "net", "taskkill" or "cmd" (lower case, no extension)
    std::string argumentText; // the command line after the program token, untouched
};

// Finds the program a command line (or an explicit application name) names, the Windows way.
// Sets *error (ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND, ERROR_BAD_EXE_FORMAT,
// ERROR_ACCESS_DENIED) and returns nothing when it cannot be run.
std::optional<Program> ResolveCommandLine(const char* applicationName, std::string_view commandLine,
                                          DWORD* error);

// --- Starting ---

struct SpawnOptions {
    bool detached = false;            // own session, standard streams to outputFile, survives the starter
    std::string hostCurrentDirectory; // empty: the starter's
    std::string outputFile;           // detached only: host file for the standard output and error
    std::map<std::string, std::string> environment;  // added to the starter's environment
};

// Starts a program. Returns its host pid, or -1 with *error set. A detached program is not a
// child of the caller (nothing to reap); a non-detached one is.
pid_t Spawn(const Program& program, const SpawnOptions& options, DWORD* error);

// Runs a built-in command or a batch file in this process and returns its exit code.
int RunBuiltin(const Program& program);

// Runs one batch file with its arguments; returns the exit code of the last command.
int RunBatchFile(const std::string& windowsPath, const std::vector<std::string>& arguments);

// Takes over every program line of a batch file once its program is resolved (a host program,
// a built-in command or another batch file): the runner's result is the line's exit code and
// nothing is started. Empty (the default): the interpreter runs the program. For tools that
// read batch files without running them (the fuzz target).
using ProgramLineRunner = std::function<int(const Program& program)>;
void SetProgramLineRunner(ProgramLineRunner runner);

// --- The machine's process table ---

// Host start time of a live process (clock ticks since boot), 0 when it is gone or a zombie.
unsigned long long ProcessStartTime(pid_t pid);

// Notes a process started through the stand-in: its executable as a Windows path.
void RecordProcess(pid_t pid, unsigned long long startTime, const std::string& windowsImage);

// The Windows path of the executable of a live machine process, empty when it is not one.
std::string MachineProcessImage(pid_t pid, unsigned long long startTime);

// Records the exit code that TerminateProcess gave a process.
void RecordTermination(pid_t pid, unsigned long long startTime, DWORD exitCode);
std::optional<DWORD> RecordedTermination(pid_t pid, unsigned long long startTime);

// A live machine process.
struct MachineProcess {
    pid_t pid;
    pid_t parent;
    unsigned long long startTime;
    std::string windowsImage;
};
std::vector<MachineProcess> ListMachineProcesses();

// The handle object of a process.
struct ProcessObject : HandleObject {
    ProcessObject(pid_t pid, unsigned long long startTime, bool child);
    ~ProcessObject() override;
    pid_t pid;
    unsigned long long startTime;
    bool child;          // a child of this process: reaped through waitpid
    bool ended = false;  // the end has been seen
    DWORD exitCode = 0;
    std::optional<DWORD> terminatedWith;  // the code TerminateProcess gave through this handle
    int pidfd = -1;
};

// The thread handle that CreateProcessA gives out beside the process handle.
struct ThreadObject : HandleObject {};

// Checks (and, for a child, reaps) an ended process without waiting: true when it has ended.
bool PollProcessEnd(ProcessObject& process);

}  // namespace win::detail
