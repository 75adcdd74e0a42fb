// The system's security calls. Access lists are built from SDDL text, so the text the callers
// read back is the text that was asked for.
#include <string>

#include "platform/security.h"
#include "system_calls.h"

#include <aclapi.h>
#include <delayimp.h>
#include <sddl.h>

namespace win {

namespace {

// A security descriptor made from SDDL text, freed with the object.
class Descriptor {
public:
    explicit Descriptor(const std::string& sddl) {
        ::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
    }
    ~Descriptor() {
        if (descriptor_ != nullptr) ::LocalFree(descriptor_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ::PSECURITY_DESCRIPTOR get() const { return descriptor_; }
    ::PSID owner() const {
        ::PSID sid = nullptr;
        ::BOOL defaulted = FALSE;
        return descriptor_ != nullptr && ::GetSecurityDescriptorOwner(descriptor_, &sid, &defaulted) ? sid : nullptr;
    }
    // The DACL; null also for a descriptor without one (callers always give one).
    ::PACL dacl() const {
        ::BOOL present = FALSE, defaulted = FALSE;
        ::PACL list = nullptr;
        return descriptor_ != nullptr && ::GetSecurityDescriptorDacl(descriptor_, &present, &list, &defaulted) && present
                   ? list
                   : nullptr;
    }

private:
    ::PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

// Until the search is restricted to System32, and for good where it cannot be, the DLLs that
// the programs bind on first use and the ones their libraries load by a bare name come from
// System32 by full path.
bool loadsByFullPath = true;

// `name` of System32, loaded by full path; LOAD_WITH_ALTERED_SEARCH_PATH makes the DLLs it
// imports come from System32 too, not from the program's folder. Under Wine the files of
// System32 stand for its builtin DLLs: a load by full path gives the builtin one, whatever
// WINEDLLOVERRIDES says of that name.
::HMODULE LoadFromSystemFolder(const std::string& path) {
    return ::LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

std::string SystemFolderPath(const char* name) {
    char folder[MAX_PATH + 1] = {};
    const ::UINT length = ::GetSystemDirectoryA(folder, sizeof folder);
    if (length == 0 || length > MAX_PATH) return "";
    return std::string(folder, length) + "\\" + name;
}

// The notification hook of the delay-load helper (delayimp.h): before the helper loads a DLL
// by the bare name in the import descriptor, the hook loads it from System32 itself and hands
// the module back. When that fails, the helper is pointed at the same full path, so that its
// own try fails too (and raises its exception) rather than search the program's folder.
::FARPROC WINAPI DelayLoadNotification(unsigned notification, ::PDelayLoadInfo info) {
    if (notification != dliNotePreLoadLibrary || !loadsByFullPath || info == nullptr || info->szDll == nullptr)
        return nullptr;
    const std::string name = info->szDll;
    if (name.find_first_of("\\/:") != std::string::npos) return nullptr;
    const std::string path = SystemFolderPath(name.c_str());
    if (path.empty() || path.size() >= MAX_PATH) return nullptr;
    if (::HMODULE module = LoadFromSystemFolder(path)) return reinterpret_cast<::FARPROC>(module);
    // The helper reads the name after the hook has returned.
    thread_local char helperName[MAX_PATH] = {};
    path.copy(helperName, path.size());
    helperName[path.size()] = '\0';
    info->szDll = helperName;
    return nullptr;
}

// Tests force the search of Windows 7 without its update by KANVIO_DLL_SEARCH_FALLBACK=1, read
// only under Wine (ntdll exports wine_get_version there): on Windows the variable does nothing,
// so no environment can weaken an elevated program's search.
bool FallbackForcedUnderWine() {
    if (::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "wine_get_version") == nullptr) return false;
    char value[4] = {};
    const ::DWORD length = ::GetEnvironmentVariableA("KANVIO_DLL_SEARCH_FALLBACK", value, sizeof value);
    return length == 1 && value[0] == '1';
}

// The privileges named, enabled in the process token for the life of the object and put back
// as they were afterwards. A token that lacks one (a program that is not elevated) enables the
// others: AdjustTokenPrivileges then succeeds with ERROR_NOT_ALL_ASSIGNED, and the calls that
// needed the missing one fail with their own access error. Wine grants every privilege asked
// for and checks none of them.
class EnabledPrivileges {
public:
    EnabledPrivileges(const char* first, const char* second) {
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token_)) {
            token_ = nullptr;
            return;
        }
        List wanted{};
        for (const char* name : {first, second}) {
            ::LUID luid{};
            if (!::LookupPrivilegeValueA(nullptr, name, &luid)) continue;
            wanted.entries[wanted.count] = {luid, SE_PRIVILEGE_ENABLED};
            ++wanted.count;
        }
        ::DWORD size = 0;
        restore_ = wanted.count > 0 && ::AdjustTokenPrivileges(token_, FALSE, wanted.get(), sizeof previous_,
                                                                previous_.get(), &size);
    }
    ~EnabledPrivileges() {
        if (restore_) ::AdjustTokenPrivileges(token_, FALSE, previous_.get(), 0, nullptr, nullptr);
        if (token_ != nullptr) ::CloseHandle(token_);
    }
    EnabledPrivileges(const EnabledPrivileges&) = delete;
    EnabledPrivileges& operator=(const EnabledPrivileges&) = delete;

private:
    // TOKEN_PRIVILEGES with room for two entries.
    struct List {
        ::DWORD count;
        ::LUID_AND_ATTRIBUTES entries[2];
        ::TOKEN_PRIVILEGES* get() { return reinterpret_cast<::TOKEN_PRIVILEGES*>(this); }
    };
    ::HANDLE token_ = nullptr;
    List previous_{};
    bool restore_ = false;
};

// Gives the entry at `path` the owner and the DACL of `sddl`, in two steps: the owner first,
// which the take-ownership privilege allows whatever the old access list says, then the DACL,
// which the new owner may always write (the old owner's list may have refused the
// administrators WRITE_DAC). `daclFlag` is PROTECTED_ or UNPROTECTED_DACL_SECURITY_INFORMATION.
// Without the restore privilege the owner must be a group of the caller's token that may own
// objects, as the Administrators group of an elevated token is. SetNamedSecurityInfo carries
// inheritable entries on to what lies below a folder. Wine accepts both steps but keeps no
// owner: it reads back the host file's owner, the running account.
::DWORD ApplyOwnerAndAccess(LPCSTR path, const std::string& sddl, ::SECURITY_INFORMATION daclFlag) {
    Descriptor descriptor(sddl);
    if (descriptor.owner() == nullptr || descriptor.dacl() == nullptr) return ERROR_INVALID_PARAMETER;
    EnabledPrivileges privileges("SeTakeOwnershipPrivilege", "SeRestorePrivilege");
    ::DWORD error = ::SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION,
                                            descriptor.owner(), nullptr, nullptr, nullptr);
    if (error != ERROR_SUCCESS) return error;
    return ::SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | daclFlag,
                                   nullptr, nullptr, descriptor.dacl(), nullptr);
}

}  // namespace

}  // namespace win

// The delay-load helper of the mingw-w64 runtime calls through this pointer; defined here, it
// replaces the runtime's empty one (the same definition as with Microsoft's helper), so the
// hook is in place before anything runs.
extern "C" {
PfnDliHook __pfnDliNotifyHook2 = win::DelayLoadNotification;
}

namespace win {

BOOL RestrictDllSearchToSystem() {
    using SetDefaultDllDirectoriesCall = ::BOOL(WINAPI*)(::DWORD);
    // Looked up, not imported: Windows 7 without its update does not have it (Wine has it).
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesCall>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    constexpr ::DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    if (setDefault != nullptr && !FallbackForcedUnderWine() && setDefault(kSearchSystem32)) {
        // Every load without a path searches System32 only, the dependencies of a DLL too.
        loadsByFullPath = false;
        return TRUE;
    }
    // SetDllDirectoryA("") takes only the current folder out of the search: the program's own
    // folder stays first, so every DLL loaded after this point is loaded by full path.
    for (const char* name : kDllsLoadedByBareName) {
        const std::string path = SystemFolderPath(name);
        if (!path.empty()) LoadFromSystemFolder(path);
    }
    return ::SetDllDirectoryA("");
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return ::GetSystemDirectoryA(buffer, size); }

BOOL CreatePrivateDirectoryA(LPCSTR path) {
    // The owner given with the folder: the Administrators group may own objects in an elevated
    // token; a token that is not elevated fails here (ERROR_INVALID_OWNER), as it should.
    Descriptor descriptor(AdministratorsOwnerText() + PrivateFolderAccessText());
    if (descriptor.get() == nullptr) return FALSE;
    ::SECURITY_ATTRIBUTES attributes{static_cast<::DWORD>(sizeof(::SECURITY_ATTRIBUTES)), descriptor.get(), FALSE};
    return ::CreateDirectoryA(path, &attributes);
}

BOOL ProtectPrivateFolderA(LPCSTR path) {
    const ::DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        ::SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Protected: the Users' read entries of ProgramData are not inherited. The files made in the
    // folder afterwards inherit its entries (OICI). Wine keeps only the host folder's Unix mode
    // and reads back a list made from it (the running account, SYSTEM, Everyone), never this one.
    const ::DWORD error = ApplyOwnerAndAccess(path, AdministratorsOwnerText() + PrivateFolderAccessText(),
                                              PROTECTED_DACL_SECURITY_INFORMATION);
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

BOOL ProtectServerFolderA(LPCSTR path) {
    const ::DWORD error = ApplyOwnerAndAccess(path, AdministratorsOwnerText() + ServerFolderAccessText(),
                                              PROTECTED_DACL_SECURITY_INFORMATION);
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

BOOL ResetToInheritedSecurityA(LPCSTR path) {
    const ::DWORD attributes = ::GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return FALSE;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // An empty DACL that is not protected: the entry keeps only what it inherits.
    const ::DWORD error = ApplyOwnerAndAccess(path, AdministratorsOwnerText() + ResetAccessText(),
                                              UNPROTECTED_DACL_SECURITY_INFORMATION);
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

// The security descriptor's part `what` (OWNER_ or DACL_SECURITY_INFORMATION) as SDDL text.
static std::string SecurityText(LPCSTR path, ::SECURITY_INFORMATION what) {
    ::PSECURITY_DESCRIPTOR descriptor = nullptr;
    const ::DWORD error =
        ::GetNamedSecurityInfoA(path, SE_FILE_OBJECT, what, nullptr, nullptr, nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        ::SetLastError(error);
        return "";
    }
    char* text = nullptr;
    std::string sddl;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, what, &text, nullptr)) {
        sddl = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return sddl;
}

std::string GetFolderAccessText(LPCSTR path) { return SecurityText(path, DACL_SECURITY_INFORMATION); }

std::string GetOwnerText(LPCSTR path) { return SecurityText(path, OWNER_SECURITY_INFORMATION); }

}  // namespace win
