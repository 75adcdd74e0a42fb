// file_holder PATH MILLISECONDS READY: opens the file PATH for reading and shares it with no one,
// as a virus scanner's exclusive open of a file that was just written; creates the file READY
// once it holds PATH, keeps it for MILLISECONDS and ends. Exit code 0, or 1 when PATH cannot be
// opened. Windows checks the share modes of every process's handles, and so does Wine's server
// between Windows processes: meanwhile no other process may rename, replace, delete or open it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: file_holder PATH MILLISECONDS READY\n", stderr);
        return 2;
    }
    HANDLE held = ::CreateFileA(argv[1], GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "file_holder: cannot open %s (error %lu)\n", argv[1], ::GetLastError());
        return 1;
    }
    HANDLE ready = ::CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready != INVALID_HANDLE_VALUE) ::CloseHandle(ready);
    ::Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
    ::CloseHandle(held);
    return 0;
}
