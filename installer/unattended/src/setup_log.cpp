#include "unattended/setup_log.h"

#include "common/masked_secrets.h"
#include "common/run_logs.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/handles.h"
#include "system_side.h"

namespace installer {

namespace {

// CR LF counts as one break: "a\r\nb" becomes "a b", while two LFs give two blanks.
std::string OneLine(const std::string& text) {
    std::string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        line += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return line;
}

// Opens (or creates) a log file and gives a new one its byte order mark; null with the system's
// error code in *error when it cannot.
win::HANDLE OpenLogFile(const std::string& path, win::DWORD* error, bool append) {
    win::HANDLE file = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                        append ? win::OPEN_ALWAYS : win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        *error = win::GetLastError();
        return nullptr;
    }
    std::int64_t end = 0;
    if (append && !win::SetFilePointerEx(file, 0, &end, win::FILE_END)) {
        *error = win::GetLastError();
        win::CloseHandle(file);
        return nullptr;
    }
    static const char kBom[] = "\xEF\xBB\xBF";
    win::DWORD written = 0;
    if (end == 0 && (!win::WriteFile(file, kBom, 3, &written, nullptr) || written != 3)) {
        *error = win::GetLastError();
        win::CloseHandle(file);
        return nullptr;
    }
    return file;
}

void WriteLine(win::HANDLE file, const std::string& line) {
    if (file == nullptr) return;
    win::DWORD written = 0;
    win::WriteFile(file, line.data(), static_cast<win::DWORD>(line.size()), &written, nullptr);
}

}  // namespace

SetupLog::~SetupLog() {
    if (file_ != nullptr) win::CloseHandle(file_);
    if (runLog_ != nullptr) win::CloseHandle(runLog_);
}

bool SetupLog::Open(const std::string& path, win::DWORD* error, bool append) {
    file_ = OpenLogFile(path, error, append);
    return file_ != nullptr;
}

void SetupLog::OpenRunLog() {
    if (runLog_ != nullptr) return;
    const std::string path = common::CreateRunLog(common::kInstallLogKind);
    win::DWORD error = 0;
    if (!path.empty()) runLog_ = OpenLogFile(path, &error, true);
    if (runLog_ != nullptr) runLogPath_ = path;
}

void SetupLog::Line(const std::string& gbkText) {
    if (file_ == nullptr && runLog_ == nullptr) return;
    // Masked after the conversion: UTF-8 never hides an ASCII byte inside a Chinese character.
    const std::string line = LogTimeStamp() + " " + common::MaskSecrets(win::text::GbkToUtf8(OneLine(gbkText))) + "\r\n";
    WriteLine(file_, line);
    WriteLine(runLog_, line);
}

}  // namespace installer
