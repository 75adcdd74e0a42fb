/*
 * Starts and ends Winsock for the programs, passes simple calls on, and tests whether a local TCP
 * port is taken. The port test brackets itself with its own startup and cleanup; Winsock counts
 * these, so it works before the caller's WSAStartup and does not end a session the caller has
 * open.
 */
#include "platform/sockets.h"
#include "system_calls.h"

#include <cstring>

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

bool LocalTcpPortInUse(WORD port) {
    ::WSADATA data{};
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return true;  // cannot tell: never hand out a port that may be taken
    // Starts as taken, so only a definite refusal makes the port free. A socket that cannot be
    // created leaves it true.
    bool answered = true;
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s != INVALID_SOCKET) {
        // Non-blocking, so that connect returns at once and the select below limits the wait to
        // half a second.
        u_long nonBlocking = 1;
        ::ioctlsocket(s, FIONBIO, &nonBlocking);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = ::htons(port);
        address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
        if (::connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            const int error = ::WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                // A refused attempt shows in the exception set; no answer at all counts as taken.
                fd_set failed;
                FD_ZERO(&failed);
                FD_SET(s, &failed);
                fd_set connected;
                FD_ZERO(&connected);
                FD_SET(s, &connected);
                timeval wait{0, 500000};
                // A timeout gives 0 and a connection shows in the other set; both leave answered
                // true. For a refusal SO_ERROR holds WSAECONNREFUSED and the result is false.
                if (::select(0, nullptr, &connected, &failed, &wait) == 1 && FD_ISSET(s, &failed)) {
                    int soError = 0;
                    int size = sizeof soError;
                    ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soError), &size);
                    answered = soError != WSAECONNREFUSED;
                }
            } else {
                answered = error != WSAECONNREFUSED;
            }
        }
        ::closesocket(s);
    }
    ::WSACleanup();
    return answered;
}

}  // namespace win
