#include "unattended/setup_log.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "common/build_settings.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/handles.h"

namespace installer {

namespace {

std::string TimeStamp() {
    // <chrono> cannot be built with the GBK execution character set; gettimeofday is there on
    // both systems (the Windows C runtime has no timespec_get).
    timeval now{};
    gettimeofday(&now, nullptr);
    const long millis = now.tv_usec / 1000;
    const std::time_t seconds = now.tv_sec;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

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
        if (secret.empty()) continue;
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 4))
            text.replace(at, secret.size(), "****");
    }
    return text;
}

SetupLog::~SetupLog() {
    if (file_ != nullptr) win::CloseHandle(file_);
}

bool SetupLog::Open(const std::string& path, win::DWORD* error) {
    win::HANDLE file = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                        win::CREATE_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) {
        *error = win::GetLastError();
        return false;
    }
    static const char kBom[] = "\xEF\xBB\xBF";
    win::DWORD written = 0;
    if (!win::WriteFile(file, kBom, 3, &written, nullptr) || written != 3) {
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
    const std::string line = TimeStamp() + " " + MaskSecrets(win::text::GbkToUtf8(OneLine(gbkText))) + "\r\n";
    win::DWORD written = 0;
    win::WriteFile(file_, line.data(), static_cast<win::DWORD>(line.size()), &written, nullptr);
}

}  // namespace installer
