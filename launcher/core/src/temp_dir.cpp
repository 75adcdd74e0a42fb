#include "launcher/temp_dir.h"

#include <stdexcept>
#include <vector>

#include "common/path_text.h"
#include "platform/files.h"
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

std::string UnpackDirOf(const std::string& tempDir) { return tempDir + "ComPressFile"; }

}  // namespace launcher
