// Windows Sockets, as far as the programs use it: start-up, clean-up and this computer's name.
#pragma once

#include "platform/win_types.h"

namespace win {

constexpr int WSADESCRIPTION_LEN = 256;
constexpr int WSASYS_STATUS_LEN = 128;
constexpr int SOCKET_ERROR = -1;
constexpr int WSAEFAULT = 10014;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
};

constexpr WORD MAKEWORD(BYTE low, BYTE high) { return static_cast<WORD>(low | (high << 8)); }

// Starts the socket library for this process (counted). 0, or WSAVERNOTSUPPORTED for a version
// below 1.1; WSAEFAULT without a data record.
int WSAStartup(WORD versionRequested, WSADATA* data);
// Ends one WSAStartup. 0, or SOCKET_ERROR (WSANOTINITIALISED) without a matching start-up.
int WSACleanup();
// This computer's host name into name (NUL-terminated). 0, or SOCKET_ERROR: WSANOTINITIALISED
// before WSAStartup, WSAEFAULT when the buffer is too small.
int gethostname(char* name, int nameLength);
// The error of the calling thread's last failed socket call.
int WSAGetLastError();

// True when a program of this computer listens for TCP connections on the port, on 127.0.0.1 or
// any address that includes it. When this cannot be told, the port counts as taken, so a port
// that may be taken is never handed out. Stand-in: a connection attempt to 127.0.0.1 is answered
// (it is closed at once), and one that gets no answer within half a second counts as answered.
// Windows: the system's table of TCP listeners (IPv4 and IPv6), read without any connection.
bool LocalTcpPortInUse(WORD port);

}  // namespace win
