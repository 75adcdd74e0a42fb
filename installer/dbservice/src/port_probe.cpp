/*
 * Tells whether a TCP port is taken, through a replaceable probe or else the system's own check.
 */
#include "dbservice/port_probe.h"

#include <utility>

#include "platform/sockets.h"

namespace installer {

namespace {
PortProbe& Current() {
    static PortProbe probe;
    return probe;
}
}  // namespace

bool PortInUse(int port) {
    if (Current()) return Current()(port);
    // Without a probe, 0 and 65536 count as in use, so the cast to WORD never cuts a number.
    return port <= 0 || port > 65535 || win::LocalTcpPortInUse(static_cast<win::WORD>(port));
}

PortProbe SetPortProbe(PortProbe probe) { return std::exchange(Current(), std::move(probe)); }

}  // namespace installer
