// Whether something on this machine already listens on a TCP port. The port choice of the
// database service and the start of the service ask it, so the product's scripts never reach a
// server that this installation did not start. The probe is replaceable so that tests of the
// port choice do not depend on what the host runs.
#pragma once

#include <functional>

namespace installer {

using PortProbe = std::function<bool(int port)>;

// True when a program accepts connections at 127.0.0.1 on the port (the current probe).
bool PortInUse(int port);

// Replaces the probe; an empty function restores the real one. Returns the one it replaced.
PortProbe SetPortProbe(PortProbe probe);

}  // namespace installer
