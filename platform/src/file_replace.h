// Writing a file through a temporary one beside it: the result appears whole or not at all.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace win::res {

inline std::string ErrnoText(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// Ends the writing of `temp` (descriptor `out`, closed here): while `ok`, gives it `mode`,
// flushes it to the disk and renames it over `target`; whatever failed leaves `target` as it
// was, removes `temp` and says why in *error. The result is the final `ok`.
inline bool ReplaceWithTemporary(int out, mode_t mode, bool ok, const std::string& temp, const std::string& target,
                                 std::string* error) {
    if (ok && (::fchmod(out, mode & 07777) != 0 || ::fsync(out) != 0)) {
        ok = false;
        *error = ErrnoText("cannot finish", temp);
    }
    ::close(out);
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        *error = ErrnoText("cannot replace", target);
    }
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace win::res
