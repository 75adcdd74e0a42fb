// A machine root of its own for a fuzz target: made in a temporary folder on first use, with a
// fixed drive D: beside C:, and removed when the process ends. The targets write their input
// into it and let the stand-in read it back as a Windows program would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

// Host path of the machine root; the process uses it from the first call on.
const std::string& MachineRoot();

// Writes bytes to the file at a Windows path of the machine (folders created). Aborts when the
// file cannot be written: that is the harness's fault, not the input's.
void WriteMachineFile(const std::string& windowsPath, std::string_view bytes);

// Removes a Windows folder of the machine with everything in it (nothing when it is missing).
void RemoveMachineFolder(const std::string& windowsPath);

// The input as text.
inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace fuzz
