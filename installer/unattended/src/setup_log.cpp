/*
 * Writes the setup log line by line through a Windows file handle. Open() prepares the file and
 * only then stores the handle; Line() flattens the text, converts it, masks it and writes it with
 * one call. Until Open() succeeds, Line() does nothing, so callers need not check whether a log
 * was asked for.
 */
#include "unattended/setup_log.h"

#include "common/build_settings.h"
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

}  // namespace

std::string MaskSecrets(std::string text) {
    for (const std::string secret : {settings::kPackagePassword, settings::kDbPassword}) {
        // An empty search text matches everywhere and would make the loop insert asterisks without
        // end.
        if (secret.empty()) continue;
        // The search resumes after the four asterisks: a match at 10 continues at 14, so the mask
        // itself is never searched.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
            text.replace(at, secret.size(), "****");
    }
    return text;
}

SetupLog::~SetupLog() {
    if (file_ != nullptr) win::CloseHandle(file_);
}

bool SetupLog::Open(const std::string& path, win::DWORD* error, bool append) {
    win::HANDLE file = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                        append ? win::OPEN_ALWAYS : win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        *error = win::GetLastError();
        return false;
    }
    std::int64_t end = 0;
    // Moving to the end also yields the file's length, by which the byte order mark goes to an
    // empty file only.
    if (append && !win::SetFilePointerEx(file, 0, &end, win::FILE_END)) {
        *error = win::GetLastError();
        win::CloseHandle(file);
        return false;
    }
    static const char kBom[] = "\xEF\xBB\xBF";
    win::DWORD written = 0;
    if (end == 0 && (!win::WriteFile(file, kBom, 3, &written, nullptr) || written != 3)) {
        *error = win::GetLastError();
        win::CloseHandle(file);
        return false;
    }
    file_ = file;
    return true;
}

void SetupLog::Line(const std::string& gbkText) {
    if (file_ == nullptr) return;
    // Masked after the conversion: UTF-8 never hides an ASCII byte inside a Chinese character.
    const std::string line = LogTimeStamp() + " " + MaskSecrets(win::text::GbkToUtf8(OneLine(gbkText))) + "\r\n";
    win::DWORD written = 0;
    win::WriteFile(file_, line.data(), static_cast<win::DWORD>(line.size()), &written, nullptr);
}

}  // namespace installer
