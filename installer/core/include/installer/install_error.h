// The error that installer operations raise for broken input or a failed step; the guarded
// blocks of the install run catch it (and any std::exception) and decide what the user sees.
// The message is GBK text fit to be shown.
#pragma once

#include <stdexcept>
#include <string>

namespace installer {

class InstallError : public std::runtime_error {
public:
    explicit InstallError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace installer
