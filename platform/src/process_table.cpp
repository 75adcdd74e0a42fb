// The machine's process table: which host processes belong to the machine.
//
// Every process started through the stand-in leaves a small file "processes/<pid>" in the
// machine root (its start time, to tell a reused pid apart, and its executable as a Windows
// path). A process whose host executable lies on a machine drive counts too, however it was
// started. Nothing else of the host is ever listed.
#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/machine.h"
#include "platform/paths.h"
#include "process_internal.h"

namespace fs = std::filesystem;

namespace win::detail {

namespace {

// Decides which host processes belong to the machine by combining /proc with one small entry file
// per started process. An entry counts only while its start time equals the one /proc reports,
// which keeps a reused pid from inheriting an old image or exit code. Without a matching entry,
// the location of the host executable decides. Writers hold the machine lock and replace entries
// by rename, while lookups read without the lock. Listing the processes also sweeps out entries
// whose process has ended.
struct ProcStat {
    char state = '?';
    pid_t parent = 0;
    unsigned long long startTime = 0;
};

std::optional<ProcStat> ReadProcStat(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(in, text)) return std::nullopt;
    // The program name stands in parentheses and may itself contain blanks and parentheses, so the
    // last one ends it: in "42 (a) b) S 1" the fields start at S.
    std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 2));
    ProcStat st;
    std::string skip;
    fields >> st.state >> st.parent;
    for (int field = 5; field < 22; ++field) fields >> skip;  // fields 5..21
    fields >> st.startTime;
    if (!fields) return std::nullopt;
    return st;
}

std::string TableFile(pid_t pid) { return machine::StatePath("processes/" + std::to_string(pid)); }

struct Entry {
    unsigned long long startTime = 0;
    std::string image;
    std::optional<DWORD> terminated;
};

// The first line holds the start time, the second the image path, and an optional third
// "terminated " and the exit code.
std::optional<Entry> ReadEntry(pid_t pid) {
    std::ifstream in(TableFile(pid), std::ios::binary);
    if (!in) return std::nullopt;
    Entry e;
    std::string line;
    if (!std::getline(in, line)) return std::nullopt;
    e.startTime = std::strtoull(line.c_str(), nullptr, 10);
    std::getline(in, e.image);
    if (std::getline(in, line) && line.rfind("terminated ", 0) == 0)
        e.terminated = static_cast<DWORD>(std::strtoul(line.c_str() + 11, nullptr, 10));
    return e;
}

void WriteEntry(pid_t pid, const Entry& e) {
    fs::create_directories(machine::StatePath("processes"));
    std::string file = TableFile(pid);
    // Written beside the entry and renamed over it, so a reader without the lock sees the old or
    // the new entry, never half of one. The temporary name is the same for all writers of a pid,
    // so callers must hold the machine lock.
    std::string tmp = file + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << e.startTime << "\n" << e.image << "\n";
        if (e.terminated) out << "terminated " << *e.terminated << "\n";
    }
    std::error_code ec;
    fs::rename(tmp, file, ec);
}

// The Windows path of a host executable that lies on a machine drive, else empty.
std::string DriveImage(const std::string& hostExe) {
    for (const machine::Drive& d : machine::Drives()) {
        // Drive Z does not make a process part of the machine, here or in MachineProcessImage.
        if (d.letter == 'Z') continue;
        // The slash after the prefix is required: with a drive at /m/c, /m/c/a.exe matches and
        // /m/cd/a.exe does not.
        if (hostExe.compare(0, d.hostPath.size(), d.hostPath) == 0 && hostExe.size() > d.hostPath.size() &&
            hostExe[d.hostPath.size()] == '/')
            return paths::FromHost(hostExe);
    }
    return std::string();
}

std::string HostExecutable(pid_t pid) {
    char buffer[4096];
    // readlink adds no terminator, so one byte is kept free for it.
    ssize_t n = ::readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buffer, sizeof buffer - 1);
    if (n <= 0) return std::string();
    buffer[n] = '\0';
    return buffer;
}

}  // namespace

unsigned long long ProcessStartTime(pid_t pid) {
    if (pid <= 0) return 0;
    std::optional<ProcStat> st = ReadProcStat(pid);
    if (!st || st->state == 'Z' || st->state == 'X' || st->state == 'x') return 0;
    return st->startTime;
}

void RecordProcess(pid_t pid, unsigned long long startTime, const std::string& windowsImage) {
    // A stored 0 would equal what ProcessStartTime gives for a dead pid, and the sweep in
    // ListMachineProcesses would never drop the entry.
    if (startTime == 0) return;
    machine::Lock lock;
    WriteEntry(pid, Entry{startTime, windowsImage, std::nullopt});
}

std::string MachineProcessImage(pid_t pid, unsigned long long startTime) {
    if (startTime == 0 || ProcessStartTime(pid) != startTime) return std::string();
    // The entry goes before the executable link, because a built-in runs in a fork whose link
    // names the starter's own program.
    if (std::optional<Entry> e = ReadEntry(pid); e && e->startTime == startTime) {
        std::optional<paths::WindowsPath> parsed = paths::Parse(e->image);
        if (parsed && parsed->drive != 'Z') return e->image;
        return std::string();
    }
    return DriveImage(HostExecutable(pid));
}

void RecordTermination(pid_t pid, unsigned long long startTime, DWORD exitCode) {
    // Held over both the read and the write, so an entry changed by another process in between is
    // not lost.
    machine::Lock lock;
    Entry e;
    // An entry left by an earlier process with this pid is not carried over.
    if (std::optional<Entry> old = ReadEntry(pid); old && old->startTime == startTime) e = *old;
    e.startTime = startTime;
    e.terminated = exitCode;
    WriteEntry(pid, e);
}

// The process need not be alive: the code can be read until a listing drops the entry.
std::optional<DWORD> RecordedTermination(pid_t pid, unsigned long long startTime) {
    std::optional<Entry> e = ReadEntry(pid);
    if (!e || e->startTime != startTime) return std::nullopt;
    return e->terminated;
}

std::vector<MachineProcess> ListMachineProcesses() {
    std::vector<MachineProcess> list;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return list;
    std::vector<pid_t> pids;
    while (dirent* e = ::readdir(proc)) {
        char* end = nullptr;
        long pid = std::strtol(e->d_name, &end, 10);
        // Only names that are numbers throughout are processes: "42" passes, "self" does not.
        if (end != e->d_name && *end == '\0' && pid > 0) pids.push_back(static_cast<pid_t>(pid));
    }
    ::closedir(proc);
    for (pid_t pid : pids) {
        // A process may have ended since its pid was collected; it is then skipped.
        std::optional<ProcStat> st = ReadProcStat(pid);
        if (!st || st->state == 'Z' || st->state == 'X') continue;
        std::string image = MachineProcessImage(pid, st->startTime);
        if (image.empty()) continue;
        list.push_back(MachineProcess{pid, st->parent, st->startTime, image});
    }
    // Entries of processes that have ended are dropped, so the table does not grow.
    {
        machine::Lock lock;
        std::error_code ec;
        // With the error code given, a missing folder yields an empty walk instead of an
        // exception.
        for (const fs::directory_entry& f : fs::directory_iterator(machine::StatePath("processes"), ec)) {
            std::string name = f.path().filename().string();
            char* end = nullptr;
            long pid = std::strtol(name.c_str(), &end, 10);
            // This also passes over temporary files such as "42.tmp", where the number stops at
            // the dot.
            if (end == name.c_str() || *end != '\0') continue;
            std::optional<Entry> entry = ReadEntry(static_cast<pid_t>(pid));
            // Covers both an ended process, whose start time reads as 0, and a pid now used by
            // another process.
            if (!entry || ProcessStartTime(static_cast<pid_t>(pid)) != entry->startTime) fs::remove(f.path(), ec);
        }
    }
    return list;
}

}  // namespace win::detail
