#include "platform/shell_folders.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files.h"
#include "platform/machine.h"

namespace win {

struct ITEMIDLIST {
    char path[MAX_PATH];
};

namespace {

// The folders of every user, as Windows Vista and later place them.
const char* CommonFolder(int csidl) {
    switch (csidl) {
        case CSIDL_COMMON_DESKTOPDIRECTORY: return "C:\\Users\\Public\\Desktop";
        case CSIDL_COMMON_STARTMENU: return "C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
        case CSIDL_COMMON_APPDATA: return "C:\\ProgramData";
        default: return nullptr;
    }
}

const char* FolderBelowProfile(int csidl) {
    switch (csidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return "\\Desktop";
        case CSIDL_STARTMENU: return "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
        case CSIDL_PROGRAMS: return "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
        case CSIDL_APPDATA: return "\\AppData\\Roaming";
        case CSIDL_LOCAL_APPDATA: return "\\AppData\\Local";
        default: return nullptr;
    }
}

}  // namespace

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, ITEMIDLIST** list) {
    if (list == nullptr) return E_POINTER;
    *list = nullptr;
    std::string folder;
    if (const char* common = CommonFolder(csidl)) {
        folder = common;
    } else if (const char* below = FolderBelowProfile(csidl)) {
        folder = machine::UserProfilePath() + below;
    } else {
        return E_INVALIDARG;
    }
    ForceDirectories(folder);
    auto* result = static_cast<ITEMIDLIST*>(std::calloc(1, sizeof(ITEMIDLIST)));
    if (result == nullptr) return HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY);
    std::strncpy(result->path, folder.c_str(), MAX_PATH - 1);
    *list = result;
    return S_OK;
}

BOOL SHGetPathFromIDListA(const ITEMIDLIST* list, LPSTR path) {
    if (list == nullptr || path == nullptr) return FALSE;
    std::memcpy(path, list->path, MAX_PATH);
    return TRUE;
}

void CoTaskMemFree(void* memory) { std::free(memory); }

HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE, DWORD, LPSTR path) {
    if (path == nullptr) return E_INVALIDARG;
    path[0] = '\0';
    ITEMIDLIST* list = nullptr;
    const HRESULT result = SHGetSpecialFolderLocation(owner, csidl, &list);
    if (FAILED(result)) return result;
    const std::string folder = list->path;
    CoTaskMemFree(list);
    std::strncpy(path, folder.c_str(), MAX_PATH - 1);
    path[MAX_PATH - 1] = '\0';
    return S_OK;
}

}  // namespace win
