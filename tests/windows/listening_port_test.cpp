// Whether a local TCP port is taken, on the Windows backend: the system's table of listeners,
// never a connection (a refused loopback connection takes about two seconds on Windows). Real
// listeners of this process on 127.0.0.1, 0.0.0.0 and [::1]; each must be found, a port that
// nothing holds must be free, and no listener may have been connected to by the check.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/sockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace {

class Winsock : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(::WSAStartup(win::MAKEWORD(2, 2), &data_), 0); }
    void TearDown() override {
        for (SOCKET s : sockets_) ::closesocket(s);
        ::WSACleanup();
    }

    // A listening socket on the address (an IPv4 or IPv6 literal), on a port the system picks;
    // INVALID_SOCKET when the address family is not available here.
    SOCKET Listen(const char* address, WORD* port) {
        addrinfo hints{};
        hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(address, "0", &hints, &found) != 0) return INVALID_SOCKET;
        SOCKET s = ::socket(found->ai_family, SOCK_STREAM, IPPROTO_TCP);
        const bool listening = s != INVALID_SOCKET &&
                               ::bind(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) == 0 &&
                               ::listen(s, 4) == 0;
        ::freeaddrinfo(found);
        if (!listening) {
            if (s != INVALID_SOCKET) ::closesocket(s);
            return INVALID_SOCKET;
        }
        sockets_.push_back(s);
        sockaddr_storage bound{};
        int size = sizeof bound;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&bound), &size);
        *port = ::ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                                    : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        return s;
    }

    void Close(SOCKET s) {
        ::closesocket(s);
        sockets_.erase(std::find(sockets_.begin(), sockets_.end(), s));
    }

    // Whether a connection waits on the listener (non-blocking accept).
    static bool SomeoneConnected(SOCKET listener) {
        u_long nonBlocking = 1;
        ::ioctlsocket(listener, FIONBIO, &nonBlocking);
        SOCKET accepted = ::accept(listener, nullptr, nullptr);
        if (accepted == INVALID_SOCKET) return false;
        ::closesocket(accepted);
        return true;
    }

private:
    WSADATA data_{};
    std::vector<SOCKET> sockets_;
};

TEST_F(Winsock, PortsWithAListenerAreTakenWithoutAConnection) {
    for (const char* address : {"127.0.0.1", "0.0.0.0", "::1"}) {
        SCOPED_TRACE(address);
        WORD port = 0;
        SOCKET listener = Listen(address, &port);
        if (listener == INVALID_SOCKET && std::string(address) == "::1") {
            GTEST_SKIP() << "no IPv6 loopback on this machine";
        }
        ASSERT_NE(listener, INVALID_SOCKET);
        EXPECT_TRUE(win::LocalTcpPortInUse(port));
        EXPECT_FALSE(SomeoneConnected(listener)) << "the check connected to the listener";
    }
}

TEST_F(Winsock, APortThatNothingHoldsIsFree) {
    WORD port = 0;
    SOCKET listener = Listen("127.0.0.1", &port);
    ASSERT_NE(listener, INVALID_SOCKET);
    EXPECT_TRUE(win::LocalTcpPortInUse(port));
    Close(listener);
    EXPECT_FALSE(win::LocalTcpPortInUse(port));
}

}  // namespace
