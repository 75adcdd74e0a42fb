// winroot drive / winroot drives: the drive table of the machine root.

#include <sys/statvfs.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "command.h"
#include "platform/machine.h"

namespace winroot {
namespace {

const char* const kDriveUsage =
    "winroot drive X: TYPE HOSTFOLDER [--free BYTES]\n"
    "                                add or replace drive X: (TYPE fixed, cdrom or removable); a relative\n"
    "                                HOSTFOLDER lies below the machine root; --free fixes the free space\n"
    "winroot drive X: --remove       remove drive X:";

// Takes "d" or "D:" and gives 'D'. A path such as "D:\" is refused by the size check and "4:" by
// the range check.
std::optional<char> ParseLetter(const std::string& text) {
    if (text.size() < 1 || text.size() > 2 || (text.size() == 2 && text[1] != ':')) return std::nullopt;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (letter < 'A' || letter > 'Z') return std::nullopt;
    return letter;
}

// Only these three types can be set from the command line, in lower case exactly; TypeName knows
// more of them for the listing.
std::optional<win::UINT> ParseType(const std::string& text) {
    if (text == "fixed") return win::DRIVE_FIXED;
    if (text == "cdrom") return win::DRIVE_CDROM;
    if (text == "removable") return win::DRIVE_REMOVABLE;
    return std::nullopt;
}

const char* TypeName(win::UINT type) {
    switch (type) {
        case win::DRIVE_FIXED: return "fixed";
        case win::DRIVE_CDROM: return "cdrom";
        case win::DRIVE_REMOVABLE: return "removable";
        case win::DRIVE_REMOTE: return "remote";
        case win::DRIVE_RAMDISK: return "ramdisk";
        default: return "unknown";
    }
}

// The digits-only check comes before the conversion because strtoull would accept a leading blank
// or sign, and "-1" would wrap to the largest value. Twenty digits are enough for the largest
// 64-bit number, 18446744073709551615.
std::optional<unsigned long long> ParseBytes(const std::string& text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    // strtoull sets errno on overflow but does not clear it on success, so an old value has to go
    // first. "99999999999999999999" passes the length check with its 20 digits and is refused
    // here.
    errno = 0;
    unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno != 0) return std::nullopt;
    return value;
}

// Returns the exit code 1, so that RunDrive can report and leave in one statement.
int SyntaxError(const char* what) {
    std::fprintf(stderr, "ERROR: %s\nusage:\n%s\n", what, kDriveUsage);
    return 1;
}

int RunDrive(const Args& args) {
    if (args.size() == 1 && IsHelp(args[0])) {
        std::printf("%s\n", kDriveUsage);
        return 0;
    }
    if (args.empty()) return SyntaxError("Missing drive letter.");
    std::optional<char> letter = ParseLetter(args[0]);
    if (!letter) return SyntaxError("The drive must be a letter such as D:.");
    // Checked before the branch for --remove, so that Z: can be neither removed nor replaced.
    if (*letter == 'Z') {
        std::fprintf(stderr, "ERROR: Z: is the host's root folder and cannot be changed.\n");
        return 1;
    }
    // Has to come before the argument count check below, which would reject two arguments as a
    // syntax error.
    if (args.size() == 2 && args[1] == "--remove") {
        if (!win::machine::RemoveDrive(*letter)) {
            std::fprintf(stderr, "ERROR: There is no drive %c:.\n", *letter);
            return 1;
        }
        std::printf("Drive %c: removed.\n", *letter);
        return 0;
    }
    if (args.size() != 3 && !(args.size() == 5 && args[3] == "--free")) return SyntaxError("Invalid syntax.");
    std::optional<win::UINT> type = ParseType(args[1]);
    if (!type) return SyntaxError("The type must be fixed, cdrom or removable.");
    if (args[2].empty()) return SyntaxError("Missing host folder.");
    win::machine::Drive drive;
    drive.letter = *letter;
    drive.type = *type;
    drive.hostPath = args[2];
    // freeBytes is assigned only when --free was given; otherwise RunDrives asks the file system
    // for the number.
    if (args.size() == 5) {
        std::optional<unsigned long long> free = ParseBytes(args[4]);
        if (!free) return SyntaxError("--free needs a number of bytes.");
        drive.freeBytes = *free;
    }
    if (!win::machine::SetDrive(drive)) {
        std::fprintf(stderr, "ERROR: Drive %c: could not be set.\n", *letter);
        return 1;
    }
    // The drive is read back to print the host path as the machine holds it, since a relative
    // HOSTFOLDER lies below the machine root. The path as typed is the fallback when the lookup
    // finds nothing.
    std::optional<win::machine::Drive> set = win::machine::FindDrive(*letter);
    std::printf("Drive %c: is a %s drive at %s.\n", *letter, TypeName(*type),
                set ? set->hostPath.c_str() : drive.hostPath.c_str());
    return 0;
}

int RunDrives(const Args& args) {
    if (!args.empty()) {
        if (IsHelp(args[0])) {
            std::printf("winroot drives\n");
            return 0;
        }
        std::fprintf(stderr, "ERROR: Invalid syntax.\nusage: winroot drives\n");
        return 1;
    }
    std::printf("%-6s %-10s %20s  %s\n", "Drive", "Type", "Free bytes", "Host folder");
    for (const win::machine::Drive& d : win::machine::Drives()) {
        std::string free = "-";  // no media, or the file system does not say
        struct statvfs fs {};
        // A fixed number, even 0, takes precedence over the file system's. Otherwise the available
        // blocks are multiplied by the fragment size: 1000 blocks of 4096 bytes print as 4096000.
        // The cast makes the product at least 64 bits wide. If statvfs fails, the dash stays.
        if (d.freeBytes)
            free = std::to_string(*d.freeBytes);
        else if (::statvfs(d.hostPath.c_str(), &fs) == 0)
            free = std::to_string(static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize);
        std::printf("%c:     %-10s %20s  %s\n", d.letter, TypeName(d.type), free.c_str(), d.hostPath.c_str());
    }
    return 0;
}

const CommandRegistration drive_registration{"drive", kDriveUsage, RunDrive};
const CommandRegistration drives_registration{
    "drives", "winroot drives                  list the drives: letter, type, free bytes, host folder", RunDrives};

}  // namespace
}  // namespace winroot
