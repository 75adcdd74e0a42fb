// Running a program of the build as a child process, with a changed environment.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

extern char** environ;

namespace testing_support {

// Runs a program with the test's environment changed by `env` (an empty value removes the
// variable), its error output to `stderrFile` when given; returns its exit code. With
// `readOnlyFolder` the folder is read-only for the program through a read-only bind mount of
// its own when the test runs as root (root writes through permission bits); exit code 77 when
// that mount is not possible. Otherwise the caller sets the permission bits.
inline int RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                      const std::string& readOnlyFolder = "", const std::string& stderrFile = "") {
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (env.count(entry.substr(0, entry.find('='))) == 0) environment.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (!value.empty()) environment.push_back(name + "=" + value);
    std::vector<char*> envp, args;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string& a : argvCopy) args.push_back(a.data());
    args.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        if (!readOnlyFolder.empty() && geteuid() == 0) {
            const char* dir = readOnlyFolder.c_str();
            if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                mount(dir, dir, nullptr, MS_BIND, nullptr) != 0 ||
                mount(nullptr, dir, nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
                _exit(77);
        }
        if (!stderrFile.empty()) {
            const int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd >= 0) dup2(fd, 2);
        }
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace testing_support
