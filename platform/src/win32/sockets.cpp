#include "platform/sockets.h"
#include "system_calls.h"

#include <cstring>

namespace win {

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (data == nullptr) return WSAEFAULT;
    ::WSADATA system{};
    int result = ::WSAStartup(versionRequested, &system);
    if (result == 0) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = system.wVersion;
        data->wHighVersion = system.wHighVersion;
        data->iMaxSockets = system.iMaxSockets;
        data->iMaxUdpDg = system.iMaxUdpDg;
        std::memcpy(data->szDescription, system.szDescription, sizeof data->szDescription);
        std::memcpy(data->szSystemStatus, system.szSystemStatus, sizeof data->szSystemStatus);
    }
    return result;
}

int WSACleanup() { return ::WSACleanup(); }
int gethostname(char* name, int nameLength) { return ::gethostname(name, nameLength); }
int WSAGetLastError() { return ::WSAGetLastError(); }

}  // namespace win
