// The server folder made the system's before the server is installed or registered there.
#include <string>
#include <vector>

#include "dbservice/db_provisioning.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/gbk.h"
#include "platform/security.h"

namespace installer {

namespace {

struct Entry {
    std::string name;
    win::DWORD attributes = 0;
};

// The entries of a folder, without "." and ".."; false when it cannot be listed.
bool ListFolder(const std::string& folder, std::vector<Entry>& entries) {
    win::WIN32_FIND_DATAA data{};
    win::HANDLE find = win::FindFirstFileA((folder + "\\*").c_str(), &data);
    if (find == win::INVALID_HANDLE_VALUE) return win::GetLastError() == win::ERROR_FILE_NOT_FOUND;
    do {
        const std::string name = data.cFileName;
        if (name != "." && name != "..") entries.push_back({name, data.dwFileAttributes});
    } while (win::FindNextFileA(find, &data));
    const bool complete = win::GetLastError() == win::ERROR_NO_MORE_FILES;
    win::FindClose(find);
    return complete;
}

// The walk over the server folder, with the run's record for what it removes.
class ServerFolderWalk {
public:
    ServerFolderWalk(UserInterface& ui, const std::optional<std::set<std::string>>& carried)
        : ui_(ui), carried_(carried) {}

    // Every entry of `folder` (relative to the server folder: `relative`, upper-case, empty
    // for the server folder itself).
    bool Walk(const std::string& folder, const std::string& relative) {
        std::vector<Entry> entries;
        if (!ListFolder(folder, entries)) return Failed("无法列出服务器文件夹中的文件", folder);
        for (const Entry& entry : entries) {
            const std::string path = folder + "\\" + entry.name;
            const std::string key = (relative.empty() ? "" : relative + "\\") + win::text::UpperAscii(entry.name);
            if (key == "DATA") continue;  // the clinic's database
            const bool isFolder = (entry.attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
            // A link would lead the service (and this walk) to what its maker chose.
            if (entry.attributes & win::FILE_ATTRIBUTE_REPARSE_POINT) {
                if (!RemoveLink(path, isFolder)) return false;
                continue;
            }
            if (InCodeFolder(key) && carried_ && carried_->count(key) == 0) {
                if (!RemoveTree(path, isFolder)) return false;
                continue;
            }
            if (!win::ResetToInheritedSecurityA(path.c_str())) return Failed("无法更改服务器文件夹中文件的所有者", path);
            if (isFolder && !Walk(path, key)) return false;
        }
        return true;
    }

private:
    // Below bin\ or lib\: the folders the server loads its programs and plug-ins from.
    static bool InCodeFolder(const std::string& key) { return key.rfind("BIN\\", 0) == 0 || key.rfind("LIB\\", 0) == 0; }

    bool RemoveLink(const std::string& path, bool isFolder) {
        // A folder link goes as a link: its target is never entered.
        if (!(isFolder ? win::RemoveDirectoryA(path.c_str()) : win::DeleteFileA(path.c_str())))
            return Failed("无法删除服务器文件夹中的链接", path);
        ui_.LogLine("已删除服务器文件夹中的链接：" + path);
        return true;
    }

    bool RemoveTree(const std::string& path, bool isFolder) {
        if (isFolder) {
            std::vector<Entry> entries;
            if (!ListFolder(path, entries)) return Failed("无法列出服务器文件夹中的文件", path);
            for (const Entry& entry : entries) {
                const std::string inner = path + "\\" + entry.name;
                const bool innerFolder = (entry.attributes & win::FILE_ATTRIBUTE_DIRECTORY) != 0;
                if (entry.attributes & win::FILE_ATTRIBUTE_REPARSE_POINT) {
                    if (!RemoveLink(inner, innerFolder)) return false;
                } else if (!RemoveTree(inner, innerFolder)) {
                    return false;
                }
            }
            if (!win::RemoveDirectoryA(path.c_str())) return Failed("无法删除服务器文件夹中不属于安装包的文件夹", path);
            return true;
        }
        // A read-only file is no reason to keep a file that the server could load.
        win::SetFileAttributesA(path.c_str(), win::FILE_ATTRIBUTE_NORMAL);
        if (!win::DeleteFileA(path.c_str())) return Failed("无法删除服务器文件夹中不属于安装包的文件", path);
        ui_.LogLine("已删除服务器文件夹中不属于安装包的文件：" + path);
        return true;
    }

    bool Failed(const std::string& what, const std::string& path) {
        ui_.LogLine(what + "（错误 " + std::to_string(win::GetLastError()) + "）：" + path);
        return false;
    }

    UserInterface& ui_;
    const std::optional<std::set<std::string>>& carried_;
};

}  // namespace

void DbServiceSetup::UsePackageEntries(const std::vector<std::string>& entryNames) {
    std::set<std::string> carried;
    const std::string prefix = "VELMORAMYSQL\\";
    for (const std::string& name : entryNames) {
        std::string key;
        for (char c : win::text::UpperAscii(name)) key += c == '/' ? '\\' : c;
        if (key.rfind(prefix, 0) != 0) continue;
        key.erase(0, prefix.size());
        // The entry and every folder it lies in.
        for (std::size_t at = key.find('\\'); at != std::string::npos; at = key.find('\\', at + 1))
            carried.insert(key.substr(0, at));
        while (!key.empty() && key.back() == '\\') key.pop_back();
        if (!key.empty()) carried.insert(key);
    }
    carriedServerFiles_ = std::move(carried);
}

bool DbServiceSetup::ProtectServerFolder() const {
    const std::string folder = InstallDir() + "VelmoraMySQL";
    const win::DWORD attributes = win::GetFileAttributesA(folder.c_str());
    if (attributes != win::INVALID_FILE_ATTRIBUTES && (attributes & win::FILE_ATTRIBUTE_REPARSE_POINT)) {
        ui_.LogLine("服务器文件夹是一个链接，数据库服务不会从这里安装：" + folder);
        return false;
    }
    if (!win::ProtectServerFolderA(folder.c_str())) {
        const win::DWORD error = win::GetLastError();
        // FAT keeps no owners or access lists: every user may change everything there anyway.
        if (error == win::ERROR_NOT_SUPPORTED || error == win::ERROR_INVALID_FUNCTION) return true;
        ui_.LogLine("无法更改服务器文件夹的所有者和权限（错误 " + std::to_string(error) + "）：" + folder);
        return false;
    }
    // On an upgrade the server in place is the earlier installation's (the extraction leaves
    // it), which the package does not describe.
    const std::optional<std::set<std::string>> none;
    return ServerFolderWalk(ui_, context_.FUpgrade ? none : carriedServerFiles_).Walk(folder, "");
}

}  // namespace installer
