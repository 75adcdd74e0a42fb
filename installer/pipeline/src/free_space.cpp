#include "pipeline/free_space.h"

#include <cctype>
#include <cstdio>
#include <exception>
#include <map>

#include "archive/zip_size.h"
#include "pipeline/smart_backup.h"
#include "platform/drives.h"
#include "platform/find.h"

namespace installer {

namespace {

// A ZIP entry's records around its data: local header, central directory entry (both with the
// name) and the password scheme's 12-byte header.
std::uint64_t EntryOverhead(const std::string& relativeName) { return 30 + 46 + 12 + 2 * relativeName.size(); }

// A 1000-byte file "conf/a.ini" counts 1000 + 88 + 2 * 10 = 1108 bytes.
std::uint64_t BackupSizeBelow(const std::string& folder, const std::string& relative) {
    std::uint64_t size = 0;
    win::TSearchRec rec;
    if (win::FindFirst(folder + "*.*", win::faAnyFile, rec) != 0) return 0;
    do {
        if (rec.Name == "." || rec.Name == "..") continue;
        if (rec.Attr & win::faDirectory) {
            // Following a folder link could count files outside the tree or recurse without end.
            if (!(rec.Attr & win::FILE_ATTRIBUTE_REPARSE_POINT))
                size += BackupSizeBelow(folder + rec.Name + "\\", relative + rec.Name + "/");
        } else if (!(rec.Attr & (win::faHidden | win::faSysFile))) {
            size += static_cast<std::uint64_t>(rec.Size) + EntryOverhead(relative + rec.Name);
        }
    } while (win::FindNext(rec) == 0);
    win::FindClose(rec);
    return size;
}

// Upper case makes "c:" and "C:" share one sum; a path without a drive letter gives 0 and is left
// out of the check.
char DriveOf(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' ? static_cast<char>(std::toupper(static_cast<unsigned char>(path[0]))) : 0;
}

}  // namespace

std::string MegabytesText(std::uint64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

std::uint64_t BackupSizeOf(const std::string& folder) { return BackupSizeBelow(folder, ""); }

std::optional<std::uint64_t> FreeBytesOnDriveOf(const std::string& path) {
    const char drive = DriveOf(path);
    if (drive == 0) return std::nullopt;
    const std::string root = std::string(1, drive) + ":\\";
    win::ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!win::GetDiskFreeSpaceExA(root.c_str(), &available, &total, &totalFree)) return std::nullopt;
    return available.QuadPart;
}

std::optional<std::string> FreeSpaceShortage(const InstallContext& context, const std::string& packageFile) {
    std::map<char, std::uint64_t> needed;
    const std::string folder = context.InstallDir();
    const std::uint64_t backup = BackupSizeOf(folder);
    std::uint64_t unpacked = 0;
    try {
        unpacked = archive::UnpackedSize(packageFile);
    } catch (const std::exception&) {
        // A package that cannot be read is the extraction's failure to report.
    }
    const char backupDrive = DriveOf(BackupFolder(context.FInstallDrive));
    const char installDrive = DriveOf(folder);
    if (backup > 0 && backupDrive != 0) needed[backupDrive] += backup;
    if (installDrive != 0) needed[installDrive] += unpacked;
    for (const auto& [drive, bytes] : needed) {
        const std::optional<std::uint64_t> free = FreeBytesOnDriveOf(std::string(1, drive) + ":");
        if (!free || *free >= bytes) continue;
        std::string parts;
        if (drive == backupDrive && backup > 0) parts += "智能备份 " + MegabytesText(backup);
        if (drive == installDrive) parts += (parts.empty() ? "" : "，") + std::string("安装 ") + MegabytesText(unpacked);
        return std::string("磁盘空间不足：") + drive + ": 盘可用 " + MegabytesText(*free) + "，需要 " + MegabytesText(bytes) +
               "（" + parts + "）。";
    }
    return std::nullopt;
}

}  // namespace installer
