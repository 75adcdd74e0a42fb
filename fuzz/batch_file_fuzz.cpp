// A batch file as the machine's batch interpreter runs it. Every program line is resolved the
// way the interpreter resolves it, but nothing is started: the harness takes the program in
// place of the host program, the built-in command or the batch file it names.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_machine.h"
#include "platform/paths.h"
#include "process_internal.h"

namespace {

const char* const kBatch = "C:\\fuzz\\run.bat";
char startFolder[PATH_MAX];

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::MachineRoot();
    // The interpreter echoes its lines to the standard output; the fuzzer reports on stderr.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    if (::getcwd(startFolder, sizeof startFolder) == nullptr) std::abort();
    win::detail::SetProgramLineRunner([](const win::detail::Program& program) {
        if (program.windowsPath.empty() && program.builtin.empty()) std::abort();  // resolved to nothing
        return 0;
    });
    // A program the lines can name.
    fuzz::WriteMachineFile("C:\\fuzz\\bin\\mysqld.exe", "#!/bin/sh\nexit 0\n");
    if (::chmod(win::paths::ToHost("C:\\fuzz\\bin\\mysqld.exe")->c_str(), 0755) != 0) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteMachineFile(kBatch, fuzz::AsText(data, size));
    win::detail::RunBatchFile(kBatch, {"first argument", "C:\\fuzz\\bin"});
    // "cd" moves the process; the next input starts where the first did.
    if (::chdir(startFolder) != 0) std::abort();
    return 0;
}
