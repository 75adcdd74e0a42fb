/*
 * Gathers small writes in a buffer and passes them to the descriptor together, while large blocks
 * go straight through. The owner must call Flush after the last Write, because destruction does
 * not write out what is still buffered.
 */
#include "zip_records.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "archive/archive_error.h"

namespace archive::detail {

void ArchiveOutput::Write(const void* data, std::size_t size) {
    const std::uint8_t* p = static_cast<const std::uint8_t*>(data);
    offset_ += size;
    if (used_ + size > kSize) Flush();
    // The buffer is empty here for such a block: with used_ at 1 or more the sum exceeded kSize
    // and Flush ran, so the direct write cannot overtake earlier bytes.
    if (size >= kSize) {
        while (size > 0) {
            ssize_t n = ::write(fd_, p, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw ArchiveError(std::string("cannot write the archive: ") + std::strerror(errno));
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return;
    }
    std::memcpy(buffer_.get() + used_, p, size);
    used_ += size;
}

void ArchiveOutput::Flush() {
    std::size_t done = 0;
    while (done < used_) {
        ssize_t n = ::write(fd_, buffer_.get() + done, used_ - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw ArchiveError(std::string("cannot write the archive: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
    used_ = 0;
}

}  // namespace archive::detail
