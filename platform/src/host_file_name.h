// Host file names for the machine's named objects (services, mutexes): ASCII letters, digits
// and "-_." stay as they are, every other byte becomes %XX, so any name (GBK included) gives
// one fixed, safe file name. Names that Windows compares without regard to case are folded to
// lower case first, so that every spelling finds the same file.
#pragma once

#include <cstdio>
#include <string>

namespace win::detail {

inline std::string HostFileName(const std::string& name, bool foldCase) {
    std::string out;
    for (unsigned char c : name) {
        if (foldCase && c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
            c == '.') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

}  // namespace win::detail
