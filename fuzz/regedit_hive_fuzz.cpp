// REGEDIT4 hive text as the registry reads it from the machine root. A hive that reads must
// write back to text that reads again to the same hive: what the stand-in stores is what it
// loads on the next start.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_machine.h"
#include "regedit_format.h"
#include "registry_hive.h"

namespace {

const char* const kRoot = "HKEY_LOCAL_MACHINE";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    win::registry::Key hive;
    win::registry::ParseError error;
    if (!win::registry::ParseHive(fuzz::AsText(data, size), kRoot, hive, &error)) return 0;

    const std::string written = win::registry::FormatHive(hive, kRoot);
    win::registry::Key reread;
    if (!win::registry::ParseHive(written, kRoot, reread, &error)) {
        std::fprintf(stderr, "written hive does not read (line %zu: %s):\n%s\n", error.line, error.reason.c_str(),
                     written.c_str());
        std::abort();
    }
    if (win::registry::FormatHive(reread, kRoot) != written) {
        std::fprintf(stderr, "hive changed on the way through its text:\n%s\n", written.c_str());
        std::abort();
    }
    return 0;
}
