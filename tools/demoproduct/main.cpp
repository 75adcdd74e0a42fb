// demo-program: a program that shows it ran. Each run appends one line to its record:
//
//   <Windows path of the program>|<number of arguments>|<arguments, separated by |>
//
// The record is the host file named by KANVIO_RUN_RECORD, else "run.log" beside the program.
// The program then ends with exit code 0.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/win_types.h"

namespace {

std::string RecordPath(const char* hostExecutable) {
    if (const char* record = std::getenv("KANVIO_RUN_RECORD"); record != nullptr && *record != '\0') return record;
    std::string own = hostExecutable;
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) own.assign(self, static_cast<std::size_t>(n));
    const std::size_t slash = own.rfind('/');
    return (slash == std::string::npos ? std::string(".") : own.substr(0, slash)) + "/run.log";
}

}  // namespace

int main(int argc, char** argv) {
    char windowsPath[win::MAX_PATH * 4] = {};
    win::GetModuleFileNameA(nullptr, windowsPath, sizeof windowsPath);
    std::string line = std::string(windowsPath) + "|" + std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) line += std::string("|") + argv[i];
    line += "\n";
    const std::string record = RecordPath(argv[0]);
    // One write of the whole line under a lock, so that programs started together keep their
    // lines whole.
    const int fd = ::open(record.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) {
        std::fprintf(stderr, "demo-program: cannot write %s\n", record.c_str());
        return 1;
    }
    ::flock(fd, LOCK_EX);
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::flock(fd, LOCK_UN);
    ::close(fd);
    return ok ? 0 : 1;
}
