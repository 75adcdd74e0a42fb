// The ToolHelp process snapshot, OpenProcess and TerminateProcess over the machine's processes.
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "platform/paths.h"
#include "platform/process.h"
#include "process_internal.h"

namespace win {

namespace {

// Serves process enumeration, opening and killing on top of the machine's process table. A
// snapshot handle owns a copy of the list taken when it was created, plus a cursor, so later
// starts and exits do not change what a walk yields. Both walking calls go through FillEntry,
// which moves that cursor. Opening and killing identify a process by pid and start time together,
// because the host can give a pid to a new process.
struct SnapshotObject : HandleObject {
    std::vector<detail::MachineProcess> processes;
    std::size_t next = 0;
};

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

BOOL FillEntry(HANDLE snapshot, PROCESSENTRY32* entry, bool first) {
    auto* s = dynamic_cast<SnapshotObject*>(FromHandle(snapshot));
    if (s == nullptr) return Fail(ERROR_INVALID_HANDLE);
    if (entry == nullptr || entry->dwSize != sizeof(PROCESSENTRY32)) return Fail(ERROR_BAD_LENGTH);
    if (first) s->next = 0;
    if (s->next >= s->processes.size()) return Fail(ERROR_NO_MORE_FILES);
    const detail::MachineProcess& p = s->processes[s->next++];
    // The caller's size is kept across the clearing, so the same entry passes the dwSize check
    // again on the next call.
    DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof *entry);
    entry->dwSize = size;
    entry->th32ProcessID = static_cast<DWORD>(p.pid);
    entry->th32ParentProcessID = static_cast<DWORD>(p.parent);
    entry->cntThreads = 1;
    entry->pcPriClassBase = 8;
    std::string name = paths::NameOf(p.windowsImage);
    std::strncpy(entry->szExeFile, name.c_str(), MAX_PATH - 1);
    return TRUE;
}

}  // namespace

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
    if ((flags & TH32CS_SNAPPROCESS) == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto* s = new SnapshotObject();
    s->processes = detail::ListMachineProcesses();
    return s;
}

BOOL Process32First(HANDLE snapshot, PROCESSENTRY32* entry) { return FillEntry(snapshot, entry, true); }
BOOL Process32Next(HANDLE snapshot, PROCESSENTRY32* entry) { return FillEntry(snapshot, entry, false); }

HANDLE OpenProcess(DWORD, BOOL, DWORD processId) {
    pid_t pid = static_cast<pid_t>(processId);
    unsigned long long start = detail::ProcessStartTime(pid);
    // A start time of 0 means that the process is gone or a zombie.
    if (processId == 0 || start == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (detail::MachineProcessImage(pid, start).empty()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto* p = new detail::ProcessObject(pid, start, false);
    // The process can end between the lookup above and the constructor, so the new object is
    // checked before it is handed out.
    if (p->ended) {
        delete p;
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return p;
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
    auto* p = dynamic_cast<detail::ProcessObject*>(FromHandle(process));
    if (p == nullptr) return Fail(ERROR_INVALID_HANDLE);
    // An ended process is refused, so its exit code is not overwritten.
    if (detail::PollProcessEnd(*p)) return Fail(ERROR_ACCESS_DENIED);
    p->terminatedWith = exitCode;
    // Recorded before the kill, so whoever sees the process end can already find the code.
    detail::RecordTermination(p->pid, p->startTime, exitCode);
    int rc = -1;
#ifdef SYS_pidfd_send_signal
    if (p->pidfd >= 0) rc = static_cast<int>(::syscall(SYS_pidfd_send_signal, p->pidfd, SIGKILL, nullptr, 0));
#endif
    // rc is still -1 when there is no pidfd to signal through, and the plain kill takes over.
    if (rc != 0) {
        // Without a pidfd the start time tells whether the pid still names the same process.
        if (detail::ProcessStartTime(p->pid) != p->startTime) return Fail(ERROR_ACCESS_DENIED);
        rc = ::kill(p->pid, SIGKILL);
    }
    return rc == 0 ? TRUE : Fail(ERROR_ACCESS_DENIED);
}

}  // namespace win
