// Starting host processes: a program of the machine runs with its Windows arguments, in the
// machine of its starter; built-in commands and batch files run in a copy of this process.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/machine.h"
#include "process_internal.h"

// Starts programs in two ways: a host executable goes through posix_spawn with arguments,
// environment and file actions prepared beforehand, while a built-in or batch file runs in a fork
// of this process. In both ways a detached start passes through a short-lived intermediate
// process, which sends the new pid back over a pipe and is reaped at once, leaving the caller no
// child to wait for. Spawn then enters the pid with its start time in the process table, where the
// snapshot and open calls look it up.
extern char** environ;

namespace win::detail {

namespace {

std::vector<std::string> BuildEnvironment(const SpawnOptions& options) {
    std::map<std::string, std::string> extra = options.environment;
    // Set after the caller's additions are copied, so it wins over an entry of the same name
    // there.
    extra["KANVIO_MACHINE_ROOT"] = machine::Root();
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string entry = *e;
        std::string name = entry.substr(0, entry.find('='));
        // An inherited variable that is also in extra is left out: with A=1 inherited and A=2
        // added, the program gets only A=2.
        if (extra.count(name) == 0) env.push_back(entry);
    }
    for (const auto& [name, value] : extra) env.push_back(name + "=" + value);
    return env;
}

// The result points into the given strings, which must stay alive and unchanged until the spawn is
// done. The closing null is what the exec family needs to find the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (std::string& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

DWORD ErrorFromSpawn(int error) {
    switch (error) {
        case ENOENT: return ERROR_FILE_NOT_FOUND;
        case EACCES:
        case EPERM: return ERROR_ACCESS_DENIED;
        case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
        case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
        default: return ERROR_INVALID_FUNCTION;
    }
}

// Standard streams of a detached process: no input, output to its log (or nowhere).
void RedirectDetachedStreams(const std::string& outputFile) {
    int in = ::open("/dev/null", O_RDONLY);
    int out = outputFile.empty() ? ::open("/dev/null", O_WRONLY)
                                 : ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // A log that cannot be opened does not stop the start; the output is discarded instead.
    if (out < 0) out = ::open("/dev/null", O_WRONLY);
    if (in >= 0) ::dup2(in, 0);
    if (out >= 0) ::dup2(out, 1), ::dup2(out, 2);
    // When a standard stream was closed in the starter, open can return 0, 1 or 2 itself; closing
    // that number would undo the redirection.
    if (in > 2) ::close(in);
    if (out > 2) ::close(out);
}

// Runs inside the copy of this process made for a built-in or a batch file: never returns.
[[noreturn]] void RunBuiltinChild(const Program& program, const SpawnOptions& options) {
    if (options.detached) {
        ::setsid();
        RedirectDetachedStreams(options.outputFile);
    }
    ::close_range(3, ~0U, 0);
    // The log is already open here, so a relative outputFile counts from the starter's directory,
    // not the new one.
    if (!options.hostCurrentDirectory.empty() && ::chdir(options.hostCurrentDirectory.c_str()) != 0) _exit(1);
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    int code = RunBuiltin(program);
    // _exit does not flush stdio, so output still buffered would be lost without this.
    std::fflush(nullptr);
    // The host passes on only the low eight bits of an exit code: 259 arrives as 3.
    _exit(code & 0xFF);
}

pid_t SpawnHost(const Program& program, const SpawnOptions& options, DWORD* error) {
    std::vector<std::string> argStrings;
    argStrings.push_back(program.hostPath);
    for (std::string& a : SplitArguments(program.argumentText)) argStrings.push_back(std::move(a));
    std::vector<std::string> envStrings = BuildEnvironment(options);
    std::vector<char*> argv = Pointers(argStrings);
    std::vector<char*> envp = Pointers(envStrings);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored signals and the signal mask survive an exec, so both are reset; otherwise the
    // program would inherit the starter's choices.
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2}) sigaddset(&defaults, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (options.detached) flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attr, flags);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.detached) {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        const char* out = options.outputFile.empty() ? "/dev/null" : options.outputFile.c_str();
        posix_spawn_file_actions_addopen(&actions, 1, out, O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    }
    // File actions run in the order they were added: the streams are in place before everything
    // from 3 up is closed, and the directory changes last, so a relative log path is opened from
    // the starter's directory.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!options.hostCurrentDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.hostCurrentDirectory.c_str());

    pid_t pid = -1;
    int rc = 0;
    if (!options.detached) {
        rc = ::posix_spawn(&pid, program.hostPath.c_str(), &actions, &attr, argv.data(), envp.data());
    } else {
        // Detached: started by a short-lived intermediate so that the program is nobody's child
        // here and outlives its starter without ever waiting as a zombie on it.
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            rc = errno;
        } else {
            std::fflush(nullptr);
            pid_t middle = ::fork();
            if (middle == 0) {
                pid_t grandchild = -1;
                int result = ::posix_spawn(&grandchild, program.hostPath.c_str(), &actions, &attr, argv.data(),
                                           envp.data());
                // The spawn result travels with the pid, because the error number arises in the
                // intermediate process and the starter could not see it otherwise.
                int message[2] = {result, static_cast<int>(grandchild)};
                ssize_t ignored = ::write(fds[1], message, sizeof message);
                (void)ignored;
                _exit(0);
            }
            ::close(fds[1]);
            if (middle < 0) {
                rc = errno;
            } else {
                // These values stand if the intermediate dies before writing: the read then
                // returns 0 at end of file, and the start is reported as EIO. That end of file
                // only comes because the starter has closed its own write end.
                int message[2] = {EIO, -1};
                ssize_t n;
                do n = ::read(fds[0], message, sizeof message);
                while (n < 0 && errno == EINTR);
                // Reaps the intermediate, which exits right after its message, so this wait is
                // short.
                while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
                }
                rc = n == static_cast<ssize_t>(sizeof message) ? message[0] : EIO;
                pid = message[1];
            }
            ::close(fds[0]);
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) {
        *error = ErrorFromSpawn(rc);
        return -1;
    }
    return pid;
}

pid_t SpawnBuiltin(const Program& program, const SpawnOptions& options, DWORD* error) {
    // The copy flushes its stdio buffers before it exits, so output still pending here would
    // otherwise appear twice.
    std::fflush(nullptr);
    if (!options.detached) {
        pid_t pid = ::fork();
        if (pid < 0) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
            return -1;
        }
        if (pid == 0) RunBuiltinChild(program, options);
        return pid;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return -1;
    }
    pid_t middle = ::fork();
    if (middle == 0) {
        pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::close(fds[0]);
            ::close(fds[1]);
            RunBuiltinChild(program, options);
        }
        // A failed second fork sends -1, which the starter turns into an error below.
        ssize_t ignored = ::write(fds[1], &grandchild, sizeof grandchild);
        (void)ignored;
        _exit(0);
    }
    ::close(fds[1]);
    pid_t pid = -1;
    if (middle > 0) {
        ssize_t n;
        do n = ::read(fds[0], &pid, sizeof pid);
        while (n < 0 && errno == EINTR);
        // A short read or end of file means that no pid arrived.
        if (n != static_cast<ssize_t>(sizeof pid)) pid = -1;
        while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(fds[0]);
    if (pid < 0) *error = ERROR_NOT_ENOUGH_MEMORY;
    return pid;
}

}  // namespace

pid_t Spawn(const Program& program, const SpawnOptions& options, DWORD* error) {
    pid_t pid = program.kind == Program::Kind::Host ? SpawnHost(program, options, error)
                                                    : SpawnBuiltin(program, options, error);
    if (pid > 0) {
        // A batch file has no executable of its own, so it is listed under the command
        // interpreter, as on Windows.
        std::string image = program.kind == Program::Kind::Batch ? "C:\\Windows\\System32\\cmd.exe" : program.windowsPath;
        // If the program has already ended, its start time reads as 0 and RecordProcess writes
        // nothing.
        RecordProcess(pid, ProcessStartTime(pid), image);
    }
    return pid;
}

}  // namespace win::detail
