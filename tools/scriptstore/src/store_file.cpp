/*
 * Writes the image to a ".partial" file in the same folder, flushes it to disk and renames it over
 * the target, so until the rename the old store stays in place. Failures after the open remove the
 * temporary file and throw.
 */
#include "store_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "jetwriter/jet_error.h"

namespace jetwriter {
namespace {

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

}  // namespace

void CommitStoreFile(const std::string& path, const std::vector<std::uint8_t>& image) {
    std::string temporary = path + ".partial";
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw JetError(SystemError("cannot create", temporary));
    std::size_t written = 0;
    while (written < image.size()) {
        ssize_t n = ::write(fd, image.data() + written, image.size() - written);
        // A signal arrived before anything was written, so the same range is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // The message is built first because close and unlink may overwrite errno.
            std::string message = SystemError("cannot write", temporary);
            ::close(fd);
            ::unlink(temporary.c_str());
            throw JetError(message);
        }
        written += static_cast<std::size_t>(n);
    }
    // Flushing must precede the rename, or a crash could leave the new name on missing data.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        std::string message = SystemError("cannot write", temporary);
        ::unlink(temporary.c_str());
        throw JetError(message);
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::string message = SystemError("cannot replace", path);
        ::unlink(temporary.c_str());
        throw JetError(message);
    }
}

}  // namespace jetwriter
