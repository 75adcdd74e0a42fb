// The system's security calls. Access lists are built from SDDL text, so the text the callers
// read back is the text that was asked for.
#include <string>

#include "platform/security.h"
#include "system_calls.h"

#include <aclapi.h>
#include <sddl.h>

namespace win {

namespace {

// SDDL of the running account's SID ("S-1-5-..."), empty when the token cannot be read.
std::string RunningAccountSid() {
    ::HANDLE token = nullptr;
    // TOKEN_QUERY is all the access that reading the user needs.
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
    std::string sid;
    ::DWORD size = 0;
    ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    // The call above has no buffer and fails on purpose, leaving the needed byte count in size.
    // The SID has a variable length and lies behind the TOKEN_USER structure in the same buffer,
    // so sizeof would not be enough.
    std::string buffer(size, '\0');
    char* text = nullptr;
    if (size > 0 && ::GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
        ::ConvertSidToStringSidA(reinterpret_cast<::TOKEN_USER*>(buffer.data())->User.Sid, &text)) {
        sid = text;
        ::LocalFree(text);
    }
    ::CloseHandle(token);
    // Still empty if any step failed, which CreatePrivateDirectoryA takes as a reason to stop.
    return sid;
}

// A security descriptor made from SDDL text, freed with the object.
class Descriptor {
public:
    // Text that does not parse leaves descriptor_ null, so callers check get() before using it.
    explicit Descriptor(const std::string& sddl) {
        ::ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl.c_str(), SDDL_REVISION_1, &descriptor_, nullptr);
    }
    ~Descriptor() {
        if (descriptor_ != nullptr) ::LocalFree(descriptor_);
    }
    // A copy would free the same descriptor twice.
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ::PSECURITY_DESCRIPTOR get() const { return descriptor_; }

private:
    ::PSECURITY_DESCRIPTOR descriptor_ = nullptr;
};

}  // namespace

// Changes the DLL search of the whole process, so it affects only libraries loaded after the call.
BOOL RestrictDllSearchToSystem() {
    using SetDefaultDllDirectoriesCall = ::BOOL(WINAPI*)(::DWORD);
    // Looked up, not imported: Windows 7 without its update does not have it.
    auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesCall>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories")));
    constexpr ::DWORD kSearchSystem32 = 0x00000800;  // LOAD_LIBRARY_SEARCH_SYSTEM32
    // The older call is used both when the function is missing and when it fails. It does less:
    // the empty string takes the current folder out of the search order, and the other places
    // remain.
    if (setDefault != nullptr && setDefault(kSearchSystem32)) return TRUE;
    return ::SetDllDirectoryA("");
}

UINT GetSystemDirectoryA(LPSTR buffer, UINT size) { return ::GetSystemDirectoryA(buffer, size); }

// The access list is given at creation, so the folder never exists with inherited access. An
// existing folder makes the call fail and keeps the access it has.
BOOL CreatePrivateDirectoryA(LPCSTR path) {
    const std::string account = RunningAccountSid();
    if (account.empty()) return FALSE;
    // P blocks entries inherited from the parent. The two entries give full access to SYSTEM and
    // to the running account, and OICI passes them on to files and subfolders.
    Descriptor descriptor("D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;" + account + ")");
    if (descriptor.get() == nullptr) return FALSE;
    ::SECURITY_ATTRIBUTES attributes{static_cast<::DWORD>(sizeof(::SECURITY_ATTRIBUTES)), descriptor.get(), FALSE};
    return ::CreateDirectoryA(path, &attributes);
}

// Replaces the access list of an existing folder with the one ServerFolderAccessText describes.
// The dacl pointer points into the descriptor, so the descriptor object must outlive the call that
// applies it.
BOOL ProtectServerFolderA(LPCSTR path) {
    Descriptor descriptor(ServerFolderAccessText());
    ::BOOL present = FALSE, defaulted = FALSE;
    ::PACL dacl = nullptr;
    if (descriptor.get() == nullptr || !::GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted))
        return FALSE;
    // This call returns its error instead of setting it, so the code is copied to the last error
    // for callers that look there. The PROTECTED flag cuts off inheritance from the parent folder.
    const ::DWORD error =
        ::SetNamedSecurityInfoA(const_cast<char*>(path), SE_FILE_OBJECT,
                                DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr, nullptr, dacl,
                                nullptr);
    ::SetLastError(error);
    return error == ERROR_SUCCESS;
}

// Gives the folder's access list, without owner or group, as SDDL text. An empty string means
// failure.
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
    // The text and the descriptor are separate allocations of the system, and each needs its own
    // LocalFree.
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorA(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                               &text, nullptr)) {
        sddl = text;
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
    return sddl;
}

}  // namespace win
