// On Windows the host is the system itself: a host path is the full Windows path (ANSI, as the
// C runtime and the ANSI calls take it).
#include "platform/paths.h"

#include <string>

#include "../current_folder.h"
#include "system_calls.h"

namespace win::paths {

std::string detail::CurrentFolder() {
    const ::DWORD error = ::GetLastError();
    char buffer[MAX_PATH * 2];
    ::DWORD n = ::GetCurrentDirectoryA(sizeof buffer, buffer);
    ::SetLastError(error);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string("C:\\");
}

std::optional<std::string> ToHost(std::string_view gbkPath) {
    std::optional<WindowsPath> parsed = Parse(gbkPath);
    if (!parsed) {
        ::SetLastError(ERROR_INVALID_NAME);
        return std::nullopt;
    }
    const std::string path = Format(*parsed);
    const std::string root = path.substr(0, 3);
    if (::GetDriveTypeA(root.c_str()) == DRIVE_NO_ROOT_DIR) {
        ::SetLastError(ERROR_PATH_NOT_FOUND);
        return std::nullopt;
    }
    return path;
}

std::string FromHost(std::string_view hostPath) {
    std::optional<WindowsPath> parsed = Parse(hostPath);
    return parsed ? Format(*parsed) : std::string(hostPath);
}

}  // namespace win::paths
