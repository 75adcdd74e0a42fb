#include "launcher/failure_report.h"

#include <cstdint>
#include <cstdio>
#include <ctime>

#include "common/masked_secrets.h"
#include "common/run_logs.h"
#include "launcher/launch_sequence.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/handles.h"

namespace launcher {

namespace {

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

}  // namespace

bool MayShowMessages(const std::vector<std::string>& arguments) {
    for (const char* name : {"/SILENT", "/VERYSILENT", "/SUPPRESSMSGBOXES", "/WHATIF"})
        if (HasSwitch(arguments, name)) return false;
    return true;
}

std::string LogFileOf(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.size() > 5 && HasSwitch({argument.substr(0, 4)}, "/LOG") && argument[4] == '=')
            return argument.substr(5);
    }
    return "";
}

std::string LogLine(const std::string& text) {
    return Stamp() + " Pellago: " + common::MaskSecrets(win::text::GbkToUtf8(text));
}

bool AppendLinesToLog(const std::string& logFile, const std::vector<std::string>& lines) {
    win::HANDLE file = win::CreateFileA(logFile.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                        win::OPEN_ALWAYS, win::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == win::INVALID_HANDLE_VALUE) return false;
    std::int64_t end = 0;
    std::string text;
    if (!win::SetFilePointerEx(file, 0, &end, win::FILE_END)) {
        win::CloseHandle(file);
        return false;
    }
    if (end == 0) text = "\xEF\xBB\xBF";
    for (const std::string& line : lines) text += line + "\r\n";
    win::DWORD written = 0;
    const bool ok = win::WriteFile(file, text.data(), static_cast<win::DWORD>(text.size()), &written, nullptr) &&
                    written == text.size();
    win::CloseHandle(file);
    return ok;
}

bool AppendToLog(const std::string& logFile, const std::string& reason, int exitCode) {
    // One line per line of the reason, as the installer's log keeps one line per entry.
    std::vector<std::string> lines;
    std::string rest = reason;
    for (std::size_t at; (at = rest.find("\r\n")) != std::string::npos; rest.erase(0, at + 2))
        lines.push_back(LogLine(rest.substr(0, at)));
    lines.push_back(LogLine(rest));
    lines.push_back(Stamp() + " Exit code: " + std::to_string(exitCode));
    return AppendLinesToLog(logFile, lines);
}

std::string LogFailure(const std::vector<std::string>& retries, const std::string& reason, int exitCode) {
    const std::string path = common::CreateRunLog(common::kLauncherLogKind);
    if (path.empty()) return "";
    if (!retries.empty()) AppendLinesToLog(path, retries);
    return AppendToLog(path, reason, exitCode) ? path : "";
}

std::string WithLogLine(const std::string& reason, const std::string& logFile) {
    return logFile.empty() ? reason : reason + "\r\n日志：" + logFile;
}

}  // namespace launcher
