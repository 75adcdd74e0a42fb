// Loads system DLLs the ways the programs do after start: version.dll through its delay import
// (the version block reader), then version.dll, msimg32.dll and dwmapi.dll by a bare name, as the
// libraries do. With the argument "restricted" it first restricts the search as the programs'
// entries do (win::RestrictDllSearchToSystem). Prints the file each name was loaded from, one
// line each; the exit code is the number of names not loaded from the system folder.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/security.h"

#include <windows.h>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "restricted") == 0) win::RestrictDllSearchToSystem();
    char self[win::MAX_PATH] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    DWORD handle = 0;
    GetFileVersionInfoSizeA(self, &handle);
    char systemBuffer[win::MAX_PATH] = {};
    const std::string systemFolder(systemBuffer, GetSystemDirectoryA(systemBuffer, sizeof systemBuffer));
    int elsewhere = 0;
    for (const char* name : {"version.dll", "msimg32.dll", "dwmapi.dll"}) {
        HMODULE module = LoadLibraryA(name);
        char path[win::MAX_PATH] = {};
        if (module != nullptr) GetModuleFileNameA(module, path, sizeof path);
        const std::string loaded(path);
        const bool fromSystem = loaded.size() > systemFolder.size() &&
                                _strnicmp(loaded.c_str(), (systemFolder + "\\").c_str(), systemFolder.size() + 1) == 0;
        if (!fromSystem) ++elsewhere;
        std::printf("%s: %s\n", name, module != nullptr ? path : "(not loaded)");
    }
    return elsewhere;
}
