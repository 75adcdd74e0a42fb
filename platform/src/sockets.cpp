/*
 * Covers Winsock start-up bookkeeping, the host name and a probe for busy local ports on top of
 * POSIX sockets. WSAStartup and WSACleanup move a process-wide count, and gethostname works only
 * while it is above zero. Failures reported through SocketFail are kept per thread for
 * WSAGetLastError.
 */
#include "platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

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
    // The major version is in the low byte: 0x0101 asks for 1.1, and 2.0 is answered with 2.2.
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
    // A failed exchange reloads now, so the count never drops below zero; after success now still
    // holds the old, positive value.
    while (now > 0 && !startups.compare_exchange_weak(now, now - 1)) {
    }
    return now > 0 ? 0 : SocketFail(WSANOTINITIALISED);
}

int gethostname(char* name, int nameLength) {
    if (startups.load() == 0) return SocketFail(WSANOTINITIALISED);
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0) return SocketFail(WSAEFAULT);
    // The NUL needs room too: a four-letter name takes a length of 5.
    if (name == nullptr || nameLength <= 0 || std::strlen(buffer) >= static_cast<std::size_t>(nameLength))
        return SocketFail(WSAEFAULT);
    std::strcpy(name, buffer);
    return 0;
}

int WSAGetLastError() { return last_socket_error; }

bool LocalTcpPortInUse(WORD port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return true;  // cannot tell: never hand out a port that may be taken
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Only a refused connection proves the port free; a timeout of 500 ms or another error leaves
    // it counted as in use.
    bool answered = true;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (errno == EINPROGRESS) {
            pollfd wait{fd, POLLOUT, 0};
            if (::poll(&wait, 1, 500) == 1) {
                // POLLOUT also comes after a failed connect, so the real outcome is read from
                // SO_ERROR.
                int error = 0;
                socklen_t size = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                answered = error != ECONNREFUSED;
            }
        } else {
            answered = errno != ECONNREFUSED;
        }
    }
    ::close(fd);
    return answered;
}

}  // namespace win
