// The host's MariaDB server run from a Windows program under Wine. Wine starts a host (ELF)
// program named by its Z:\ path as a host process: the caller gets no handle of it, so its
// readiness is seen on its port and its end by its pid file, which the server removes when it
// ends cleanly; it is shut down over its own protocol.
#pragma once

#include <optional>
#include <string>

#include "option_translation.h"

namespace winedbserver {

// The host path of a Windows path, as Wine maps it; nothing outside Wine or without a place.
std::optional<std::string> HostPathOf(const std::string& windowsPath);

// Starts the host's server (KANVIO_MARIADBD, a host path, else /usr/sbin/mariadbd) with the
// command. runFolder is the Windows path of command.hostRunFolder. A server of this run folder
// that still answers on the port is kept instead. False with *error.
bool StartHostServer(const HostServerCommand& command, const std::string& runFolder, std::string* error);

// True once 127.0.0.1:port takes a connection within timeoutMs; tick is called about every
// quarter second while waiting.
bool WaitUntilAccepting(int port, int timeoutMs, void (*tick)());

// Asks the server on the port to shut down (the account root with the build's password) and
// waits up to timeoutMs for it to end (its pid file, runFolder\mysqld.pid, gone and the port
// closed). True when it ended; also when it no longer ran.
bool ShutDownHostServer(int port, const std::string& runFolder, int timeoutMs, void (*tick)(), std::string* error);

}  // namespace winedbserver
