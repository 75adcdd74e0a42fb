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

const char* FolderBelowProfile(int csidl) {
    switch (csidl) {
        case CSIDL_DESKTOP:
        case CSIDL_DESKTOPDIRECTORY: return "\\Desktop";
        case CSIDL_STARTMENU: return "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu";
        case CSIDL_PROGRAMS: return "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
        case CSIDL_APPDATA: return "\\AppData\\Roaming";
        case CSIDL_LOCAL_APPDATA: return "\\AppData\\Local";
        // Null marks an unsupported number, which the caller reports as E_INVALIDARG.
        default: return nullptr;
    }
}

}  // namespace

HRESULT SHGetSpecialFolderLocation(HWND, int csidl, ITEMIDLIST** list) {
    if (list == nullptr) return E_POINTER;
    *list = nullptr;
    const char* below = FolderBelowProfile(csidl);
    if (below == nullptr && csidl != CSIDL_COMMON_APPDATA) return E_INVALIDARG;
    // Every Windows machine has its program data folder; the stand-in's comes on first use.
    std::string folder = below != nullptr ? machine::UserProfilePath() + below : std::string("C:\\ProgramData");
    ForceDirectories(folder);
    auto* result = static_cast<ITEMIDLIST*>(std::calloc(1, sizeof(ITEMIDLIST)));
    if (result == nullptr) return HRESULT_FROM_WIN32(ERROR_OUTOFMEMORY);
    std::strncpy(result->path, folder.c_str(), MAX_PATH - 1);
    *list = result;
    return S_OK;
}

BOOL SHGetPathFromIDListA(const ITEMIDLIST* list, LPSTR path) {
    if (list == nullptr || path == nullptr) return FALSE;
    // Copies the whole array whatever the path's length, so the buffer must hold MAX_PATH bytes.
    std::memcpy(path, list->path, MAX_PATH);
    return TRUE;
}

void CoTaskMemFree(void* memory) { std::free(memory); }

}  // namespace win
