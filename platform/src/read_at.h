// Exact reads from a host file at an offset, for the stand-in's readers of binary files.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace win::detail {

// Reads exactly n bytes at an offset; false on a short read or an error.
inline bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t n) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= static_cast<std::size_t>(r);
        offset += static_cast<std::uint64_t>(r);
    }
    return true;
}

}  // namespace win::detail
