/*
 * Reads, polls and runs things directly on the host, blocking the caller until each is done.
 */
#include "support/host_files.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace testing_support {

std::string ReadHostText(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WaitForHostFile(const std::string& hostPath, int milliseconds) {
    // Only the sleeps are counted, so 5000 means up to 500 looks. Existence is all that is tested;
    // the writer may still be filling the file.
    for (int waited = 0; waited < milliseconds; waited += 10) {
        if (std::filesystem::exists(hostPath)) return true;
        usleep(10 * 1000);
    }
    return false;
}

std::string CaptureCommand(const std::string& command) {
    std::string out;
    // A pipe that cannot be opened gives the same empty text as a silent command.
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    pclose(pipe);
    return out;
}

}  // namespace testing_support
