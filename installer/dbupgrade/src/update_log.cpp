/*
 * Appends one time-stamped line per call to the update log under the installation folder, opening
 * and closing the file each time and raising InOutError when a step on the file fails.
 */
#include "dbupgrade/update_log.h"

#include "dbupgrade/db_error.h"
#include "platform/files.h"
#include "platform/handles.h"

namespace dbupgrade {

std::string UpdateLogTimeStamp(std::time_t moment) {
    std::tm local{};
    localtime_r(&moment, &local);
    char text[32];
    // The format ends in a blank, so the message can follow directly.
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S ", &local);
    return text;
}

void WriteUpdateLog(const installer::InstallContext& context, const std::string& message) {
    // A folder that cannot be made shows up as the open failing below.
    win::ForceDirectories(context.InstallDir() + "custom");
    const std::string path = context.InstallDir() + "custom\\updatelog.log";

    // OPEN_ALWAYS creates a missing log and keeps the content of an existing one.
    win::HANDLE file = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                        win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) throw InOutError("I/O error: cannot open " + path);

    const std::string line = UpdateLogTimeStamp(std::time(nullptr)) + message + "\r\n";
    win::DWORD written = 0;
    // A new handle starts at offset 0 and would overwrite the oldest lines. A short write counts
    // as failure.
    const bool ok = win::SetFilePointerEx(file, 0, nullptr, win::FILE_END) &&
                    win::WriteFile(file, line.data(), static_cast<win::DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    // Closed before either error is thrown, so a failed write does not leave the handle open.
    const bool closed = win::CloseHandle(file);
    if (!ok) throw InOutError("I/O error: cannot write " + path);
    if (!closed) throw InOutError("I/O error: cannot close " + path);
}

}  // namespace dbupgrade
