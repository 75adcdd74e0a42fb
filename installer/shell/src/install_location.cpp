#include "shell/install_location.h"

#include "dbservice/db_provisioning.h"
#include "installer/install_context.h"
#include "platform/drives.h"

namespace installer {

const char* const kInstDirKey = kRootDirKey;
const char* const kInstDirValue = kRootDirValueName;
const char* const kProductFolder = "Kanvio\\";

namespace {

constexpr std::int64_t kMinimumFreeHundredths = 200;  // more than 2.00 GB

}  // namespace

std::int64_t HundredthsOfGigabyte(std::uint64_t bytes) {
    // Exact arithmetic: a double would round the tie case on its own terms. bytes * 100 would
    // overflow 64 bits, so the whole gigabytes and the rest are scaled apart (32-bit targets have
    // no 128-bit integer): (q * 2^30 + r) * 100 / 2^30 = q * 100 + r * 100 / 2^30, r * 100 < 2^37.
    constexpr std::uint64_t kGig = std::uint64_t{1} << 30;
    const std::uint64_t scaledRest = bytes % kGig * 100;
    std::uint64_t whole = bytes / kGig * 100 + scaledRest / kGig;
    const std::uint64_t rest = scaledRest % kGig;
    if (rest * 2 > kGig || (rest * 2 == kGig && (whole & 1) != 0)) ++whole;
    return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> GetDriveFreeSpace(char driveLetter) {
    std::string root = std::string(1, driveLetter) + ":\\";
    win::ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!win::GetDiskFreeSpaceExA(root.c_str(), &available, &total, &totalFree)) return std::nullopt;
    return HundredthsOfGigabyte(totalFree.QuadPart);
}

DefaultFolderChoice ChooseDefaultFolder() {
    DefaultFolderChoice choice;
    bool useD = false;
    if (win::GetDriveTypeA("D:\\") == win::DRIVE_FIXED) {
        // A free-space query that fails counts as not enough space.
        std::optional<std::int64_t> free = GetDriveFreeSpace('D');
        useD = free && *free > kMinimumFreeHundredths;
    }
    choice.installDrive = useD ? "d" : "c";

    std::string rootDir = RegReadString(win::HKEY_LOCAL_MACHINE, kInstDirKey, kInstDirValue);
    if (!rootDir.empty()) choice.source = DefaultFolderChoice::Source::Registered;
    if (rootDir.empty() && !DbServiceName.empty()) {
        try {
            rootDir = DbServiceFolder(DbServiceName);
            if (!rootDir.empty()) choice.source = DefaultFolderChoice::Source::DatabaseService;
        } catch (const RegistryReadError&) {
        }
    }
    choice.defaultInstallDir = !rootDir.empty() ? rootDir : choice.installDrive + ":\\" + kProductFolder;
    return choice;
}

std::string PathForChosenFolder(const std::string& chosenFolder) {
    std::string d = AddTrailingBackslash(chosenFolder);
    // ':' is never the second byte of a double-byte character, and the last character is a
    // real backslash, so comparing the last two bytes is safe.
    if (d.size() >= 2 && d.compare(d.size() - 2, 2, ":\\") == 0) return d + kProductFolder;
    return d;
}

}  // namespace installer
