/*
 * Puts a finished image on disk as path.partial first and moves it over path only once it is
 * written, flushed and closed. A failure before the move leaves path untouched, and each failure
 * after the name is built deletes the partial file and throws JetError.
 */
#include "../store_file.h"

#include <windows.h>

#include <algorithm>

#include "jetwriter/jet_error.h"

namespace jetwriter {

void CommitStoreFile(const std::string& path, const std::vector<std::uint8_t>& image) {
    const std::string temporary = path + ".partial";
    const auto fail = [&](const std::string& what, const std::string& file) {
        // Read before DeleteFileA, which can overwrite the thread's last error.
        const DWORD error = ::GetLastError();
        ::DeleteFileA(temporary.c_str());
        return JetError(what + " " + file + ": error " + std::to_string(error));
    };
    HANDLE h = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw fail("cannot create", temporary);
    std::size_t written = 0;
    while (written < image.size()) {
        // WriteFile counts in a DWORD, so a 2.5 GiB image goes out as 1, 1 and 0.5 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(image.size() - written, 1u << 30));
        DWORD n = 0;
        if (!::WriteFile(h, image.data() + written, chunk, &n, nullptr) || n == 0) {
            ::CloseHandle(h);
            throw fail("cannot write", temporary);
        }
        written += n;
    }
    const bool flushed = ::FlushFileBuffers(h);
    // CloseHandle stands first so that the handle is closed even when the flush failed.
    if (!::CloseHandle(h) || !flushed) throw fail("cannot write", temporary);
    if (!::MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw fail("cannot replace", path);
}

}  // namespace jetwriter
