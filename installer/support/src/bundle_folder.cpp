#include "bundle_folder.h"

#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace installer {

bool BundleFolder::WriteText(const std::string& name, const std::vector<std::string>& lines) {
    std::string text = "\xEF\xBB\xBF";
    for (const std::string& line : lines) text += win::text::GbkToUtf8(line) + "\r\n";
    return WriteBytes(name, text);
}

bool BundleFolder::WriteBytes(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "\\" + name;
    win::ForceDirectories(win::paths::ParentOf(path));
    if (win::WriteFileBytes(path, bytes)) return true;
    Missing(name, "the file could not be written in " + folder_ + " (error " + std::to_string(win::GetLastError()) + ")");
    return false;
}

void BundleFolder::Missing(const std::string& what, const std::string& why) { missing_.push_back(what + ": " + why); }

bool BundleFolder::WriteMissing() {
    const std::vector<std::string> lines = missing_;
    return WriteText("missing.txt", lines);
}

}  // namespace installer
