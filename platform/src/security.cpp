// The stand-in's security calls: the machine has no access checks, so what each call asked for
// is kept in the machine root's security.log, where the tests and the machine tool read it.
#include "platform/security.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/paths.h"

namespace win {

namespace {

const char kLogName[] = "security.log";

void Record(const std::string& call, const std::string& subject, const std::string& access) {
    machine::Lock lock;
    std::ofstream log(machine::StatePath(kLogName), std::ios::app | std::ios::binary);
    log << call << '|' << subject << '|' << access << '\n';
}

// The part of a recorded security descriptor that begins with `tag` ("O:" or "D:"), up to the
// next part; empty when the record has none.
std::string DescriptorPart(const std::string& sddl, const std::string& tag) {
    const std::size_t start = sddl.find(tag);
    if (start == std::string::npos) return "";
    std::size_t end = std::string::npos;
    for (const char* next : {"O:", "G:", "D:", "S:"}) {
        if (tag == next) continue;
        const std::size_t at = sddl.find(next, start + tag.size());
        if (at < end) end = at;
    }
    return sddl.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// The `tag` part of the last record for the entry at `path` that has one.
std::string RecordedPart(LPCSTR path, const std::string& tag) {
    std::optional<paths::WindowsPath> wanted = path != nullptr ? paths::Parse(path) : std::nullopt;
    if (!wanted || GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return "";
    }
    const std::string name = paths::Format(*wanted);
    std::string part;
    machine::Lock lock;
    std::ifstream log(machine::StatePath(kLogName), std::ios::binary);
    for (std::string line; std::getline(log, line);) {
        const std::size_t first = line.find('|'), last = line.rfind('|');
        if (first == std::string::npos || last == first) continue;
        // The search-order calls name programs and DLLs, never a folder.
        const std::string call = line.substr(0, first);
        if (call == "SetDefaultDllDirectories" || call == "SetDllDirectory" || call == "LoadLibraryEx") continue;
        const std::string subject = line.substr(first + 1, last - first - 1);
        if (subject.size() != name.size() || !paths::NamesEqual(subject, name)) continue;
        const std::string found = DescriptorPart(line.substr(last + 1), tag);
        if (!found.empty()) part = found;
    }
    return part;
}

}  // namespace

BOOL RestrictDllSearchToSystem() {
    char program[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, program, sizeof program);
    // The machine is a system with the update unless a test asks for one without it.
    const char* fallback = std::getenv("KANVIO_DLL_SEARCH_FALLBACK");
    if (fallback == nullptr || std::string(fallback) != "1") {
        Record("SetDefaultDllDirectories", program, "LOAD_LIBRARY_SEARCH_SYSTEM32");
        return TRUE;
    }
    char system[MAX_PATH + 1] = {};
    GetSystemDirectoryA(system, sizeof system);
    for (const char* name : kDllsLoadedByBareName)
        Record("LoadLibraryEx", std::string(system) + "\\" + name, "LOAD_WITH_ALTERED_SEARCH_PATH");
    Record("SetDllDirectory", program, "");
    return TRUE;
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
    static const std::string kSystem = "C:\\Windows\\System32";
    if (buffer == nullptr || size <= kSystem.size()) return static_cast<UINT>(kSystem.size() + 1);
    kSystem.copy(buffer, kSystem.size());
    buffer[kSystem.size()] = '\0';
    return static_cast<UINT>(kSystem.size());
}

BOOL CreatePrivateDirectoryA(LPCSTR path) {
    if (!CreateDirectoryA(path, nullptr)) return FALSE;
    // What the host can show of the access list: only the owner gets in.
    if (std::optional<std::string> host = paths::ToHost(path)) ::chmod(host->c_str(), 0700);
    Record("CreatePrivateDirectory", paths::Format(*paths::Parse(path)), AdministratorsOwnerText() + PrivateFolderAccessText());
    return TRUE;
}

BOOL ProtectPrivateFolderA(LPCSTR path) {
    const DWORD attributes = path != nullptr && paths::Parse(path) ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (std::optional<std::string> host = paths::ToHost(path)) ::chmod(host->c_str(), 0700);
    Record("SetNamedSecurityInfo", paths::Format(*paths::Parse(path)), AdministratorsOwnerText() + PrivateFolderAccessText());
    return TRUE;
}

BOOL ProtectServerFolderA(LPCSTR path) {
    if (path == nullptr || !DirectoryExists(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    Record("SetNamedSecurityInfo", paths::Format(*paths::Parse(path)), AdministratorsOwnerText() + ServerFolderAccessText());
    return TRUE;
}

BOOL ResetToInheritedSecurityA(LPCSTR path) {
    const DWORD attributes = path != nullptr && paths::Parse(path) ? GetFileAttributesA(path) : INVALID_FILE_ATTRIBUTES;
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Record("SetNamedSecurityInfo", paths::Format(*paths::Parse(path)), AdministratorsOwnerText() + ResetAccessText());
    return TRUE;
}

std::string GetFolderAccessText(LPCSTR path) {
    if (path == nullptr || !DirectoryExists(path)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return "";
    }
    return RecordedPart(path, "D:");
}

std::string GetOwnerText(LPCSTR path) { return RecordedPart(path, "O:"); }

}  // namespace win
