/*
 * Refuses a path without drive letter and slash before parsing it, then one without components:
 * "C:\" fails, "C:\Kanvio" passes.
 */
#include "folder_guard.h"

#include <cctype>

#include "platform/paths.h"

namespace installer {

bool MayEmptyFolder(const std::string& path) {
    const bool absolute = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                          (path[2] == '\\' || path[2] == '/');
    if (!absolute) return false;
    auto parsed = win::paths::Parse(path);
    return parsed && !parsed->components.empty();
}

}  // namespace installer
