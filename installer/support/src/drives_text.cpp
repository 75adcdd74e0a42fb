// GetLogicalDrives, GetDriveTypeA and GetDiskFreeSpaceExA. A drive without media (an empty
// card reader or CD-ROM drive) fails the free-space query with ERROR_NOT_READY, which is told
// as such; Windows may show its "no disk" box for such a drive unless the process's error
// mode suppresses it, which Wine never shows.
#include <cstdio>
#include <vector>

#include "platform/drives.h"
#include "system_state.h"

namespace installer {

namespace {

std::string TypeName(win::UINT type) {
    switch (type) {
        case win::DRIVE_REMOVABLE: return "removable";
        case win::DRIVE_FIXED: return "fixed";
        case win::DRIVE_REMOTE: return "network";
        case win::DRIVE_CDROM: return "CD-ROM";
        case win::DRIVE_RAMDISK: return "RAM disk";
        case win::DRIVE_NO_ROOT_DIR: return "no root folder";
        default: return "unknown";
    }
}

std::string Size(unsigned long long bytes) {
    char text[64];
    std::snprintf(text, sizeof text, "%.1f GB (%llu bytes)", static_cast<double>(bytes) / (1024.0 * 1024 * 1024), bytes);
    return text;
}

}  // namespace

void WriteDrivesText(BundleFolder& bundle) {
    std::vector<std::string> lines;
    const win::DWORD mask = win::GetLogicalDrives();
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i))) continue;
        const std::string root = std::string(1, static_cast<char>('A' + i)) + ":\\";
        std::string line = root + "  " + TypeName(win::GetDriveTypeA(root.c_str()));
        win::ULARGE_INTEGER available{}, total{}, totalFree{};
        if (win::GetDiskFreeSpaceExA(root.c_str(), &available, &total, &totalFree))
            line += "  free " + Size(totalFree.QuadPart) + " of " + Size(total.QuadPart);
        else
            line += "  free space unknown (error " + std::to_string(win::GetLastError()) + ")";
        lines.push_back(line);
    }
    if (lines.empty()) bundle.Missing("drives.txt", "the system names no drive");
    bundle.WriteText("drives.txt", lines);
}

}  // namespace installer
