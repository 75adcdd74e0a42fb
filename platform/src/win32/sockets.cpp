// The IP helper's headers use names that the platform headers take back from <windows.h>
// (MAX_PATH), so they come first.
#include <winsock2.h>
#include <iphlpapi.h>

#include "platform/sockets.h"
#include "system_calls.h"

#include <cstring>
#include <vector>

namespace win {

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (data == nullptr) return WSAEFAULT;
    ::WSADATA system{};
    int result = ::WSAStartup(versionRequested, &system);
    if (result == 0) {
        // The fields are copied one by one, not the structure as a whole; clearing first leaves
        // zero in whatever is not copied.
        std::memset(data, 0, sizeof *data);
        data->wVersion = system.wVersion;
        data->wHighVersion = system.wHighVersion;
        data->iMaxSockets = system.iMaxSockets;
        data->iMaxUdpDg = system.iMaxUdpDg;
        // The length is that of the platform's array, which must not be longer than the system's.
        std::memcpy(data->szDescription, system.szDescription, sizeof data->szDescription);
        std::memcpy(data->szSystemStatus, system.szSystemStatus, sizeof data->szSystemStatus);
    }
    return result;
}

int WSACleanup() { return ::WSACleanup(); }
int gethostname(char* name, int nameLength) { return ::gethostname(name, nameLength); }
int WSAGetLastError() { return ::WSAGetLastError(); }

// Windows does not refuse a connection to a closed loopback port at once: it retries the
// handshake and reports the refusal after about two seconds, so a check that connects and waits
// for the refusal takes every free port for a taken one (Linux, and so Wine, refuses at once).
// The system's table of TCP listeners answers without any connection: GetExtendedTcpTable with
// TCP_TABLE_OWNER_PID_LISTENER, for IPv4 and for IPv6 (a server that listens on [::] or [::1]
// only holds the port as well). Wine builds the table from the host's /proc/net/tcp and tcp6.
// iphlpapi.dll is no KnownDLL and is delay-loaded (cmake/windows/DelayImports.cmake).
namespace {

// kListed: a listener holds the port; kFree: none does; kUnknown: the table could not be read.
enum class Listener { kListed, kFree, kUnknown };

template <typename Table>
Listener FindListener(::ULONG family, WORD port) {
    std::vector<unsigned char> buffer(16 * 1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ::DWORD size = static_cast<::DWORD>(buffer.size());
        const ::DWORD result =
            ::GetExtendedTcpTable(buffer.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_LISTENER, 0);
        if (result == ERROR_INSUFFICIENT_BUFFER) {
            // The table grew between the size query and the read: take what it asks for, and more.
            buffer.resize(size + 4096);
            continue;
        }
        if (result != NO_ERROR) return Listener::kUnknown;
        const auto* table = reinterpret_cast<const Table*>(buffer.data());
        for (::DWORD i = 0; i < table->dwNumEntries; ++i) {
            // dwLocalPort holds the port in network byte order in its low 16 bits.
            if (::ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) == port) return Listener::kListed;
        }
        return Listener::kFree;
    }
    return Listener::kUnknown;
}

}  // namespace

bool LocalTcpPortInUse(WORD port) {
    const Listener v4 = FindListener<MIB_TCPTABLE_OWNER_PID>(AF_INET, port);
    if (v4 == Listener::kListed) return true;
    const Listener v6 = FindListener<MIB_TCP6TABLE_OWNER_PID>(AF_INET6, port);
    if (v6 == Listener::kListed) return true;
    // A table that cannot be read cannot tell: never hand out a port that may be taken.
    return v4 == Listener::kUnknown || v6 == Listener::kUnknown;
}

}  // namespace win
