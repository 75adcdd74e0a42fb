#include "pipeline/package_list.h"

#include "archive/entry_names.h"
#include "platform/files.h"

namespace installer {

std::vector<std::string> InstalledPackageFiles(const std::string& dir, const std::vector<std::string>& entryNames) {
    std::vector<std::string> files;
    for (const std::string& name : entryNames) {
        const auto path = archive::SafeEntryPath(name);
        if (!path || path->isDirectory) continue;
        std::string relative;
        for (const std::string& component : path->components) relative += (relative.empty() ? "" : "\\") + component;
        if (win::FileExists(dir + relative)) files.push_back(relative);
    }
    return files;
}

bool WritePackageList(const std::string& dir, const std::vector<std::string>& files) {
    std::string text;
    for (const std::string& file : files) text += file + "\r\n";
    return win::WriteFileBytes(dir + kPackageListName, text);
}

std::optional<std::vector<std::string>> ReadPackageList(const std::string& dir) {
    const auto text = win::ReadFileBytes(dir + kPackageListName);
    if (!text) return std::nullopt;
    std::vector<std::string> files;
    std::size_t start = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size();
        std::string line = text->substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) files.push_back(line);
        start = end + 1;
    }
    return files;
}

}  // namespace installer
