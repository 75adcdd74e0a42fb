// demo-program.exe, the Windows form of demo-program (main.cpp) for the Windows demo package:
// each run appends one line to its record,
//
//   <Windows path of the program>|<number of arguments>|<arguments, separated by |>
//
// the file named by KANVIO_RUN_RECORD (a Windows path), else "run.log" beside the program.
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    char self[MAX_PATH * 2] = {};
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string(self) + "|" + std::to_string(argc - 1);
    for (int i = 1; i < argc; ++i) line += std::string("|") + argv[i];
    line += "\r\n";
    std::string record;
    if (const char* named = std::getenv("KANVIO_RUN_RECORD"); named != nullptr && *named != '\0') {
        record = named;
    } else {
        record = self;
        record = record.substr(0, record.find_last_of('\\') + 1) + "run.log";
    }
    HANDLE file = CreateFileA(record.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 1;
    // One write of the whole line under a lock, so that programs started together keep their
    // lines whole.
    OVERLAPPED whole{};
    LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole);
    DWORD written = 0;
    const bool ok = WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                    written == line.size();
    UnlockFileEx(file, 0, MAXDWORD, MAXDWORD, &whole);
    CloseHandle(file);
    return ok ? 0 : 1;
}
