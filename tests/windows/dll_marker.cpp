// A DLL of the tests under the name of a system DLL (version.dll, msimg32.dll, dwmapi.dll), to
// lie beside a program as one planted in Downloads would. Loaded, it appends its own path to the
// file that KANVIO_DLL_MARKER_LOG names and refuses to load, so that its load also fails.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char log[MAX_PATH] = {}, self[MAX_PATH] = {};
    const DWORD logLength = GetEnvironmentVariableA("KANVIO_DLL_MARKER_LOG", log, sizeof log);
    const DWORD selfLength = GetModuleFileNameA(instance, self, sizeof self - 2);
    if (logLength > 0 && logLength < sizeof log && selfLength > 0) {
        HANDLE file = CreateFileA(log, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            self[selfLength] = '\n';
            DWORD written = 0;
            WriteFile(file, self, selfLength + 1, &written, nullptr);
            CloseHandle(file);
        }
    }
    return FALSE;
}
