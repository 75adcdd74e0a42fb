#include "platform/machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace win::machine {

namespace {

// Guards chosen_root and cache. It is not recursive, so code that already holds it must call
// RootLocked and not Root.
std::mutex state_mutex;
// Empty until the first use or UseRoot; afterwards an absolute path without a trailing slash.
std::string chosen_root;

// The drives last parsed, with the identity of the file they came from. The size of -1 matches no
// real file, so a fresh cache always leads to a read.
struct DriveCache {
    std::string root;
    struct timespec mtime {};
    off_t size = -1;
    ino_t inode = 0;
    std::vector<Drive> drives;
} cache;

const char* const kProfileFolders[] = {
    "drive_c/Users/Administrator/Desktop",
    "drive_c/Users/Administrator/AppData/Local/Temp",
    "drive_c/Users/Administrator/AppData/Roaming/Microsoft/Windows/Start Menu/Programs",
    "drive_c/Users/Public/Desktop",
    "drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs",
    "drive_c/Windows/System32",
};

// A variable that is set but empty counts as unset and the next choice is tried.
std::string DefaultRoot() {
    if (const char* env = std::getenv("KANVIO_MACHINE_ROOT"); env && *env) return env;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::string(xdg) + "/kanvio-machine";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.local/share/kanvio-machine";
}

// Works on the text alone and does not resolve symbolic links: "/a/b/../c/" becomes "/a/c". The
// trailing slash has to go because other code appends "/" to the result and compares prefixes with
// it.
std::string Absolute(const std::string& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    std::string s = (ec ? fs::path(p) : a).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

const char* TypeName(UINT type) {
    switch (type) {
        case DRIVE_REMOVABLE: return "removable";
        case DRIVE_CDROM: return "cdrom";
        case DRIVE_REMOTE: return "remote";
        case DRIVE_RAMDISK: return "ramdisk";
        case DRIVE_FIXED: return "fixed";
        default: return "unknown";
    }
}

// The reverse of TypeName. An unrecognised word gives nullopt, which keeps it apart from the valid
// type "unknown".
std::optional<UINT> TypeFromName(const std::string& name) {
    if (name == "fixed") return DRIVE_FIXED;
    if (name == "removable") return DRIVE_REMOVABLE;
    if (name == "cdrom") return DRIVE_CDROM;
    if (name == "remote") return DRIVE_REMOTE;
    if (name == "ramdisk") return DRIVE_RAMDISK;
    if (name == "unknown") return DRIVE_UNKNOWN;
    return std::nullopt;
}

// A count of bytes: decimal digits only, within 64 bits.
std::optional<ULONGLONG> ParseByteCount(const std::string& text) {
    // The largest 64-bit value, 18446744073709551615, has 20 digits. The digit test also refuses
    // the signs and leading blanks that strtoull would accept.
    if (text.empty() || text.size() > 20 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // strtoull leaves errno alone on success, so an old ERANGE must be cleared first. Twenty nines
    // pass the length test and are caught here.
    errno = 0;
    ULONGLONG value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return value;
}

// The drive table. A line that is not a drive as WriteDrives writes it is an error naming the
// file, the line and what is wrong with it: a drive dropped or a size misread would give the
// programs a machine other than the one the user set up.
std::vector<Drive> ParseDrives(const std::string& root, const std::string& text) {
    std::vector<Drive> drives;
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Blank lines and comments count too, so the number in an error is the one an editor
        // shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Throws, so the code after each check can rely on the condition that was tested.
        auto fail = [&](const std::string& problem) {
            throw std::runtime_error(root + "/drives.conf line " + std::to_string(number) + ": " + problem + ": \"" +
                                     line + "\" (expected letter|type|free bytes or -|host folder)");
        };
        // In "C|fixed|-|drive_c" the bars are at 1, 7 and 9. A missing bar is passed on as npos,
        // since npos + 1 would wrap to 0 and search the line from its start again. Further bars
        // belong to the host folder.
        std::size_t a = line.find('|');
        std::size_t b = a == std::string::npos ? a : line.find('|', a + 1);
        std::size_t c = b == std::string::npos ? b : line.find('|', b + 1);
        if (c == std::string::npos) fail("fields are missing");
        Drive d;
        d.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
        // A first bar at position 1 means exactly one character stands before it.
        if (a != 1 || d.letter < 'A' || d.letter > 'Z') fail("the drive letter is not one letter A to Y");
        if (d.letter == 'Z') fail("Z: is always the host's root folder");
        for (const Drive& earlier : drives)
            if (earlier.letter == d.letter) fail(std::string("drive ") + d.letter + ": is set twice");
        std::optional<UINT> type = TypeFromName(line.substr(a + 1, b - a - 1));
        if (!type) fail("the type is not fixed, removable, cdrom, remote, ramdisk or unknown");
        d.type = *type;
        std::string free = line.substr(b + 1, c - b - 1);
        if (free != "-") {
            d.freeBytes = ParseByteCount(free);
            if (!d.freeBytes) fail("the free space is neither - nor a whole number of bytes");
        }
        std::string host = line.substr(c + 1);
        if (host.empty()) fail("the host folder is missing");
        d.hostPath = host[0] == '/' ? Absolute(host) : Absolute(root + "/" + host);
        drives.push_back(d);
    }
    return drives;
}

void WriteDrives(const std::string& root, const std::vector<Drive>& drives) {
    std::string text = "# letter|type|free bytes or -|host folder (relative to the machine root or absolute)\n";
    for (const Drive& d : drives) {
        if (d.letter == 'Z') continue;
        std::string host = d.hostPath;
        // A folder below the root is stored relative to it: with the root "/m", "/m/drive_c" is
        // written as "drive_c". ParseDrives puts the root back in front.
        if (host.rfind(root + "/", 0) == 0) host = host.substr(root.size() + 1);
        text += std::string(1, d.letter) + "|" + TypeName(d.type) + "|" +
                (d.freeBytes ? std::to_string(*d.freeBytes) : std::string("-")) + "|" + host + "\n";
    }
    // Written beside the real file and renamed over it, so a reader meets either the old table or
    // the new one, never half of one. The rename also brings a different inode, which Drives
    // compares.
    std::string tmp = root + "/drives.conf.tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        // Checked before the rename, so a failed write leaves the earlier table in place.
        if (!out.flush()) throw std::runtime_error("cannot write the drive table of the machine root " + root);
    }
    fs::rename(tmp, root + "/drives.conf");
}

// The caller holds state_mutex. Create takes neither the mutex nor the Lock, so calling it from
// here cannot block.
std::string RootLocked() {
    if (chosen_root.empty()) {
        chosen_root = Absolute(DefaultRoot());
        Create(chosen_root);
    }
    return chosen_root;
}

}  // namespace

// Can be repeated on an existing root: folders that are there stay, and the table is written only
// when it is missing, so the user's drives survive.
void Create(const std::string& hostRoot) {
    std::string root = Absolute(hostRoot);
    fs::create_directories(root);
    for (const char* sub : {"registry", "services"}) fs::create_directories(root + "/" + sub);
    for (const char* folder : kProfileFolders) fs::create_directories(root + "/" + folder);
    if (!fs::exists(root + "/drives.conf")) {
        Drive c;
        c.letter = 'C';
        c.type = DRIVE_FIXED;
        c.hostPath = root + "/drive_c";
        WriteDrives(root, {c});
    }
    // Append mode creates the file when needed and leaves an existing one untouched.
    std::ofstream(root + "/lock", std::ios::app).close();
}

std::string Root() {
    std::lock_guard<std::mutex> guard(state_mutex);
    return RootLocked();
}

void UseRoot(const std::string& hostRoot) {
    std::string root = Absolute(hostRoot);
    // Done before the switch, so a root that cannot be created raises here and the earlier one
    // stays in use.
    Create(root);
    std::lock_guard<std::mutex> guard(state_mutex);
    chosen_root = root;
    cache = DriveCache{};
}

// Returns a copy, with Z: as the last element; SetDrive and RemoveDrive depend on that position
// when they drop it. Raises when the table has a bad line.
std::vector<Drive> Drives() {
    std::lock_guard<std::mutex> guard(state_mutex);
    std::string root = RootLocked();
    std::string file = root + "/drives.conf";
    struct stat st {};
    // Without a table the machine has Z: alone.
    if (::stat(file.c_str(), &st) != 0) {
        cache = DriveCache{};
    } else if (cache.root != root || cache.size != st.st_size || cache.inode != st.st_ino ||
               cache.mtime.tv_sec != st.st_mtim.tv_sec || cache.mtime.tv_nsec != st.st_mtim.tv_nsec) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        // Parsed before the cache takes the file's identity: a table that raised stays unread.
        std::vector<Drive> parsed = ParseDrives(root, text.str());
        cache.root = root;
        cache.size = st.st_size;
        cache.inode = st.st_ino;
        cache.mtime = st.st_mtim;
        cache.drives = std::move(parsed);
    }
    std::vector<Drive> drives = cache.drives;
    Drive z;
    z.letter = 'Z';
    z.type = DRIVE_FIXED;
    z.hostPath = "/";
    drives.push_back(z);
    return drives;
}

std::optional<Drive> FindDrive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    for (const Drive& d : Drives())
        if (d.letter == letter) return d;
    return std::nullopt;
}

bool SetDrive(const Drive& drive) {
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(drive.letter)));
    if (letter < 'A' || letter > 'Y') return false;
    std::string root = Root();
    // Held from the read to the write, so a change by another process in between is not
    // overwritten.
    Lock lock;
    std::vector<Drive> drives = Drives();
    drives.pop_back();  // Z:
    Drive d = drive;
    d.letter = letter;
    d.hostPath = (!d.hostPath.empty() && d.hostPath[0] == '/') ? Absolute(d.hostPath) : Absolute(root + "/" + d.hostPath);
    // Folders behind fixed and RAM drives are created; for the other types the host folder may be
    // absent.
    if (d.type == DRIVE_FIXED || d.type == DRIVE_RAMDISK) fs::create_directories(d.hostPath);
    bool replaced = false;
    for (Drive& existing : drives)
        if (existing.letter == letter) existing = d, replaced = true;
    if (!replaced) drives.push_back(d);
    std::sort(drives.begin(), drives.end(), [](const Drive& x, const Drive& y) { return x.letter < y.letter; });
    WriteDrives(root, drives);
    return true;
}

bool RemoveDrive(char letter) {
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    std::string root = Root();
    Lock lock;
    std::vector<Drive> drives = Drives();
    drives.pop_back();
    std::size_t before = drives.size();
    std::erase_if(drives, [&](const Drive& d) { return d.letter == letter; });
    // Z: was taken off above, so asking to remove it ends here as not found, with the file
    // untouched.
    if (drives.size() == before) return false;
    WriteDrives(root, drives);
    return true;
}

std::string UserProfilePath() { return "C:\\Users\\Administrator"; }

std::string StatePath(const std::string& relative) { return Root() + "/" + relative; }

namespace {
// Counts the nested Locks of this thread. flock treats two separately opened descriptors as rivals
// even within one process, so an inner Lock that opened the file again would wait for its own
// thread forever.
thread_local int lock_depth = 0;
}  // namespace

Lock::Lock() : fd_(-1) {
    if (lock_depth++ > 0) return;  // the outer scope of this thread already holds it
    std::string file = Root() + "/lock";
    fd_ = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        // The destructor does not run for a constructor that throws, so the count is taken back
        // here.
        --lock_depth;
        throw std::runtime_error("cannot open the machine lock " + file);
    }
    // A signal can interrupt the wait; it is then resumed.
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Nested Locks must end in reverse order on the thread that made them: the outermost one owns the
// descriptor and releases it when the count reaches 0.
Lock::~Lock() {
    if (--lock_depth > 0 || fd_ < 0) return;
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
}

}  // namespace win::machine
