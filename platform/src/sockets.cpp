#include "platform/sockets.h"

#include <unistd.h>

#include <atomic>
#include <cstring>

namespace win {

namespace {

std::atomic<int> startups{0};
thread_local int last_socket_error = 0;

int SocketFail(int code) {
    last_socket_error = code;
    return SOCKET_ERROR;
}

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
    if (data == nullptr) return WSAEFAULT;
    BYTE major = static_cast<BYTE>(versionRequested & 0xFF), minor = static_cast<BYTE>(versionRequested >> 8);
    if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
    std::memset(data, 0, sizeof *data);
    data->wVersion = major >= 2 ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "WinSock 2.0");
    std::strcpy(data->szSystemStatus, "Running");
    ++startups;
    return 0;
}

int WSACleanup() {
    int now = startups.load();
    while (now > 0 && !startups.compare_exchange_weak(now, now - 1)) {
    }
    return now > 0 ? 0 : SocketFail(WSANOTINITIALISED);
}

int gethostname(char* name, int nameLength) {
    if (startups.load() == 0) return SocketFail(WSANOTINITIALISED);
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return SocketFail(WSAEFAULT);
    if (name == nullptr || nameLength <= 0 || std::strlen(buffer) >= static_cast<std::size_t>(nameLength))
        return SocketFail(WSAEFAULT);
    std::strcpy(name, buffer);
    return 0;
}

int WSAGetLastError() { return last_socket_error; }

}  // namespace win
