// A version block (VS_VERSIONINFO) as the version reader meets it: the input is the data of
// the RT_VERSION resource of an executable on the machine, read through GetFileVersionInfoA
// and taken apart with VerQueryValueA.
#include <cstdint>
#include <string>

#include "fuzz_machine.h"
#include "platform/resource_section.h"
#include "platform/resources.h"
#include "version_queries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFF) return 0;  // a block says its length in 16 bits
    const std::string block(fuzz::AsText(data, size));
    // A .res file: the empty record, then the version block as resource 1 of type 16.
    std::string file = win::res::RecordHeader(win::res::ResourceId::Ordinal(0), win::res::ResourceId::Ordinal(0), 0, 0, 0);
    file += win::res::RecordHeader(win::res::ResourceId::Ordinal(16), win::res::ResourceId::Ordinal(1),
                                   win::kMachineLanguage, win::res::kFlagsMoveablePure, static_cast<win::DWORD>(size));
    file += block;
    file.append((4 - file.size() % 4) % 4, '\0');
    fuzz::WriteMachineFile("C:\\in\\version.res", file);
    fuzz::QueryVersionBlock("C:\\in\\version.res");
    return 0;
}
