#include "common/run_logs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "common/build_settings.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/handles.h"
#include "platform/security.h"
#include "platform/shell_folders.h"

namespace common {

namespace {

bool Digits(const std::string& text, std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

// "yyyy-mm-dd hh.mm.ss" of the local time now.
std::string TimeInName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local);
    return text;
}

// The private folder, made now or taken over. False when neither works.
bool MakePrivateFolder(const std::string& folder) {
    const std::size_t cut = folder.rfind('\\');
    if (cut == std::string::npos || !win::ForceDirectories(folder.substr(0, cut))) return false;
    if (win::CreatePrivateDirectoryA(folder.c_str())) return true;
    // Anyone may have made it before (ProgramData lets every user make folders): its access list
    // is replaced, so that what this run writes is private whoever made it.
    return win::GetLastError() == win::ERROR_ALREADY_EXISTS && win::ProtectPrivateFolderA(folder.c_str());
}

std::vector<std::string> RunLogsIn(const std::string& folder) {
    std::vector<std::string> names;
    win::WIN32_FIND_DATAA data{};
    win::HANDLE find = win::FindFirstFileA((folder + "\\*.log").c_str(), &data);
    if (find == win::INVALID_HANDLE_VALUE) return names;
    do {
        if (!(data.dwFileAttributes & win::FILE_ATTRIBUTE_DIRECTORY) && IsRunLogName(data.cFileName))
            names.push_back(data.cFileName);
    } while (win::FindNextFileA(find, &data));
    win::FindClose(find);
    return names;
}

void RemoveOldest(const std::string& folder, const std::string& keep) {
    std::vector<std::string> names = RunLogsIn(folder);
    names.erase(std::remove(names.begin(), names.end(), keep), names.end());
    // The new log counts among those kept.
    if (names.size() < static_cast<std::size_t>(kRunLogsKept)) return;
    // By time, then by the number after it (none is 1), then by kind.
    auto number = [](const std::string& name) { return name[19] == '-' ? std::atoi(name.c_str() + 20) : 1; };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        if (a.compare(0, 19, b, 0, 19) != 0) return a < b;
        return number(a) != number(b) ? number(a) < number(b) : a < b;
    });
    for (std::size_t i = 0; i + kRunLogsKept - 1 < names.size(); ++i) win::DeleteFileA((folder + "\\" + names[i]).c_str());
}

}  // namespace

std::string RunLogFolder() {
    char base[win::MAX_PATH] = {};
    if (win::SHGetFolderPathA(nullptr, win::CSIDL_COMMON_APPDATA, nullptr, win::SHGFP_TYPE_CURRENT, base) != win::S_OK ||
        base[0] == '\0')
        return "";
    return std::string(base) + "\\" + settings::kMakerName + "\\Kanvio\\Logs";
}

bool IsRunLogName(const std::string& name) {
    // yyyy-mm-dd hh.mm.ss[-n] kind.log
    if (name.size() < 25 || !Digits(name, 0, 4) || name[4] != '-' || !Digits(name, 5, 2) || name[7] != '-' ||
        !Digits(name, 8, 2) || name[10] != ' ' || !Digits(name, 11, 2) || name[13] != '.' || !Digits(name, 14, 2) ||
        name[16] != '.' || !Digits(name, 17, 2))
        return false;
    std::size_t at = 19;
    if (name[at] == '-') {
        const std::size_t start = ++at;
        while (at < name.size() && std::isdigit(static_cast<unsigned char>(name[at]))) ++at;
        if (at == start || at - start > 2) return false;
    }
    if (at >= name.size() || name[at] != ' ') return false;
    const std::size_t kind = at + 1;
    const std::size_t dot = name.size() - 4;
    if (name.compare(dot, 4, ".log") != 0 || dot <= kind) return false;
    for (std::size_t i = kind; i < dot; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

std::string CreateRunLog(const std::string& kind) {
    const std::string folder = RunLogFolder();
    if (folder.empty() || !MakePrivateFolder(folder)) return "";
    const std::string time = TimeInName();
    for (int n = 1; n < 100; ++n) {
        const std::string name = time + (n == 1 ? "" : "-" + std::to_string(n)) + " " + kind + ".log";
        const std::string path = folder + "\\" + name;
        // CREATE_NEW: two runs in one second never share a file.
        win::HANDLE file = win::CreateFileA(path.c_str(), win::GENERIC_WRITE, win::FILE_SHARE_READ, nullptr,
                                            win::CREATE_NEW, win::FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != win::INVALID_HANDLE_VALUE) {
            win::CloseHandle(file);
            RemoveOldest(folder, name);
            return path;
        }
        if (win::GetLastError() != win::ERROR_FILE_EXISTS) return "";
    }
    return "";
}

}  // namespace common
