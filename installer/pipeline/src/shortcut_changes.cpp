#include "pipeline/shortcut_changes.h"

#include <utility>

#include "platform/files.h"
#include "platform/gbk.h"

namespace installer {

void ShortcutChanges::Remember(const std::string& path) {
    std::string key = win::text::UpperAscii(path);
    if (before_.count(key)) return;
    Earlier earlier{path, std::nullopt};
    if (win::FileExists(path) && !(earlier.bytes = win::ReadFileBytes(path))) return;
    before_.emplace(key, std::move(earlier));
}

void ShortcutChanges::Undo() {
    for (const auto& [key, earlier] : before_) {
        if (earlier.bytes)
            win::WriteFileBytes(earlier.path, *earlier.bytes);
        else if (win::FileExists(earlier.path))
            win::DeleteFileA(earlier.path.c_str());
    }
    before_.clear();
}

}  // namespace installer
