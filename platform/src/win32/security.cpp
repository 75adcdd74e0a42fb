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

// SDDL of the running account's SID ("S-1-5-..."), empty when the token cannot be read.
std::string RunningAccountSid() {
    ::HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
    std::string sid;
    ::DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::string buffer(size, '\0');
    char* text = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidA(reinterpret_cast<::TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = text;
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    return sid;
}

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
    const std::string account = RunningAccountSid();
    if (account.empty()) return FALSE;
    Descriptor descriptor("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + account + ")");
    if (descriptor.get() == nullptr) return FALSE;
    ::SECURITY_ATTRIBUTES attributes{static_cast<::DWORD>(sizeof(::SECURITY_ATTRIBUTES)), descriptor.get(), FALSE};
    return ::CreateDirectoryA(path, &attributes);
}

BOOL ProtectServerFolderA(LPCSTR path) {
    Descriptor descriptor(ServerFolderAccessText());
    ::BOOL present = FALSE, defaulted = FALSE;
    ::PACL dacl = nullptr;
    if (descriptor.get() == nullptr || !::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted))
        return FALSE;
    const ::DWORD error =
        ::SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                                nullptr);
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

std::string GetFolderAccessText(LPCSTR path) {
    ::PSECURITY_DESCRIPTOR descriptor = nullptr;
    const ::DWORD error = ::GetNamedSecurityInfoA(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                                  nullptr, nullptr, &descriptor);
    if (error != ERROR_SUCCESS) {
        ::SetLastError(error);
        return "";
    }
    char* text = nullptr;
    std::string sddl;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        sddl = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return sddl;
}

}  // namespace win
