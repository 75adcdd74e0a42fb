/*
 * Launches, probes and stops a host database server from inside Wine, using two path functions
 * that Wine adds to kernel32. Starting only creates the process; the caller then polls the port
 * with WaitUntilAccepting before using the server. Stopping sends SHUTDOWN through the MySQL
 * client and polls again. No process handle is kept between calls, so the port and the run
 * folder's pid file are the only link from a start to a later stop. Winsock must be started before
 * the functions that probe the port.
 */
#include "host_server.h"

#include <winsock2.h>
#include <windows.h>

#include <mysql.h>

#include <cstdlib>
#include <vector>

#include "common/build_settings.h"

namespace winedbserver {

namespace {

using UnixNameOf = char*(CDECL*)(LPCWSTR);
using DosNameOf = WCHAR*(CDECL*)(LPCSTR);

template <typename Function>
Function WineCall(const char* name) {
    // kernel32 is already loaded in the process, so no reference is taken and none has to be
    // released. The result is null where the export does not exist, as on real Windows, so callers
    // test it before use.
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel ? reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(kernel, name))) : nullptr;
}

std::wstring Wide(const std::string& text, UINT codePage) {
    int n = MultiByteToWideChar(codePage, 0, text.c_str(), -1, nullptr, 0);
    // The length -1 makes n count the terminator: "abc" gives n = 4 and a string of 3. A failed
    // conversion gives n = 0 and an empty result.
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(codePage, 0, text.c_str(), -1, out.data(), n);
    return out;
}

// One argument of a Windows command line, quoted as the C runtime reads it back.
std::wstring QuoteArgument(const std::wstring& argument) {
    // An empty argument must be quoted too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so they are held back until the next
        // character is known. One backslash before a quote becomes three and then the quote;
        // before a letter it stays one.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

// Tells only that something accepts on the loopback port, not which server it is. A failed socket
// call also counts as no answer.
bool PortAnswers(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    closesocket(s);
    return answered;
}

}  // namespace

std::optional<std::string> HostPathOf(const std::string& windowsPath) {
    static UnixNameOf unixNameOf = WineCall<UnixNameOf>("wine_get_unix_file_name");
    if (unixNameOf == nullptr) return std::nullopt;
    char* name = unixNameOf(Wide(windowsPath, CP_ACP).c_str());
    if (name == nullptr) return std::nullopt;
    std::string out = name;
    // Wine allocates the name on the process heap and leaves it to the caller, so it is copied
    // first and then freed here.
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}

// A running server is kept only if both the pid file and the port speak for it, since either alone
// could be a leftover file or another program. True after a launch does not yet mean that the
// server accepts connections.
bool StartHostServer(const HostServerCommand& command, const std::string& runFolder, std::string* error) {
    // The host server outlives a service process that Wine ended without a stop request (Wine
    // ends the service manager when its last program ends); the next start takes it over.
    if (GetFileAttributesA((runFolder + "\\mysqld.pid").c_str()) != INVALID_FILE_ATTRIBUTES &&
        PortAnswers(command.port))
        return true;
    static DosNameOf dosNameOf = WineCall<DosNameOf>("wine_get_dos_file_name");
    if (dosNameOf == nullptr) {
        *error = "this program runs the host's database server and needs Wine";
        return false;
    }
    const char* configured = std::getenv("KANVIO_MARIADBD");
    std::string hostProgram = configured && *configured ? configured : "/usr/sbin/mariadbd";
    WCHAR* dosProgram = dosNameOf(hostProgram.c_str());
    if (dosProgram == nullptr) {
        *error = "the host's database server " + hostProgram + " has no Windows path";
        return false;
    }
    std::wstring line = QuoteArgument(dosProgram);
    HeapFree(GetProcessHeap(), 0, dosProgram);
    // The host program takes its arguments in the host's character set.
    for (const std::string& argument : command.arguments) line += L" " + QuoteArgument(Wide(argument, CP_UTF8));

    CreateDirectoryA(runFolder.c_str(), nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // The program is named only by the first token of the line, hence its quoting. CreateProcessW
    // may write into that buffer, so it must be modifiable.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &process)) {
        *error = "the host's database server " + hostProgram + " could not be started (error " +
                 std::to_string(GetLastError()) + ")";
        return false;
    }
    if (process.hThread) CloseHandle(process.hThread);
    if (process.hProcess) CloseHandle(process.hProcess);
    return true;
}

bool WaitUntilAccepting(int port, int timeoutMs, void (*tick)()) {
    // Only the sleeps are counted, not the time spent in connecting. A timeout of 1000 probes at
    // 0, 250, 500 and 750, then once more after the loop; a timeout of 0 still probes once.
    for (int waited = 0; waited < timeoutMs; waited += 250) {
        if (PortAnswers(port)) return true;
        if (tick) tick();
        Sleep(250);
    }
    return PortAnswers(port);
}

bool ShutDownHostServer(int port, const std::string& runFolder, int timeoutMs, void (*tick)(), std::string* error) {
    if (!PortAnswers(port)) return true;
    MYSQL* mysql = mysql_init(nullptr);
    unsigned int protocol = MYSQL_PROTOCOL_TCP;
    // Must be set between mysql_init and the connect, so that the client uses the given port and
    // no other transport.
    mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    if (!mysql_real_connect(mysql, "127.0.0.1", "root", settings::kDbPassword, nullptr, static_cast<unsigned>(port),
                            nullptr, 0) ||
        mysql_query(mysql, "SHUTDOWN") != 0) {
        *error = std::string("the server on port ") + std::to_string(port) + " refused to shut down: " + mysql_error(mysql);
        // The error text belongs to the connection handle, so it is copied into *error before the
        // close.
        mysql_close(mysql);
        return false;
    }
    mysql_close(mysql);
    const std::string pidFile = runFolder + "\\mysqld.pid";
    for (int waited = 0; waited < timeoutMs; waited += 250) {
        // Both signs are needed, as the port can close while the server is still finishing its
        // work.
        if (GetFileAttributesA(pidFile.c_str()) == INVALID_FILE_ATTRIBUTES && !PortAnswers(port)) return true;
        if (tick) tick();
        Sleep(250);
    }
    *error = "the server on port " + std::to_string(port) + " did not end within " + std::to_string(timeoutMs / 1000) +
             " s";
    return false;
}

}  // namespace winedbserver
