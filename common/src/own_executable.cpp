#include "common/own_executable.h"

#include "platform/files.h"

namespace common {

std::string OwnExecutablePath() {
    char path[win::MAX_PATH + 1] = {};
    const win::DWORD n = win::GetModuleFileNameA(nullptr, path, sizeof path);
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
}

}  // namespace common
