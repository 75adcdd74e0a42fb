#include "launcher/temp_dir.h"

#include <cstdio>
#include <random>
#include <stdexcept>
#include <vector>

#include "common/path_text.h"
#include "platform/files.h"
#include "platform/security.h"
#include "platform/win_types.h"

namespace launcher {

std::string GetTempDir() {
    // The shipped program asked with a 260-byte buffer; a longer folder is asked for again with
    // the size the system names rather than taken from a buffer it did not fill.
    std::vector<char> buffer(260);
    win::DWORD length = win::GetTempPathA(static_cast<win::DWORD>(buffer.size()), buffer.data());
    if (length >= buffer.size()) {
        buffer.assign(length + 1, '\0');
        length = win::GetTempPathA(static_cast<win::DWORD>(buffer.size()), buffer.data());
    }
    if (length == 0 || length >= buffer.size()) throw std::runtime_error("no temporary folder");
    return common::IncludeTrailingBackslash(std::string(buffer.data(), length));
}

std::string CreateUnpackDir(const std::string& tempDir) {
    std::random_device random;
    // A name taken by anything, planted or left by a launcher still running, is never used:
    // another name is drawn.
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "-%08X%08X", static_cast<unsigned>(random()), static_cast<unsigned>(random()));
        const std::string folder = tempDir + "ComPressFile" + suffix;
        if (win::CreatePrivateDirectoryA(folder.c_str())) return folder;
        if (win::GetLastError() != win::ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot create an unpack folder in " + tempDir);
}

}  // namespace launcher
