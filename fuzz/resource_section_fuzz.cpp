// A whole file as the resource calls open it: an executable with its appended resource
// section and trailer, or a .res file. Its records are looked up, loaded and copied out, and
// its version block is read, as the launcher and the version reader do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_machine.h"
#include "platform/resources.h"
#include "version_queries.h"

namespace {

const char* const kModule = "C:\\in\\module.exe";

void LoadAndCopy(win::HMODULE module, win::LPCSTR name, win::LPCSTR type) {
    win::HRSRC found = win::FindResourceA(module, name, type);
    if (found == nullptr) return;
    const win::DWORD size = win::SizeofResource(module, found);
    if (size <= (1u << 20)) {
        win::HGLOBAL loaded = win::LoadResource(module, found);
        if (loaded != nullptr) {
            const auto* bytes = static_cast<const unsigned char*>(win::LockResource(loaded));
            unsigned sum = 0;
            for (win::DWORD i = 0; bytes != nullptr && i < size; ++i) sum += bytes[i];  // every byte readable
            (void)sum;
            win::FreeResource(loaded);
        }
    }
    win::CopyResourceToFile(module, found, "C:\\in\\resource.bin");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteMachineFile(kModule, fuzz::AsText(data, size));
    win::HMODULE module = win::LoadLibraryExA(kModule, nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    if (module != nullptr) {
        LoadAndCopy(module, "inst", "dll");
        LoadAndCopy(module, "Brennic", "exe");
        LoadAndCopy(module, win::MAKEINTRESOURCEA(1), win::RT_VERSION);
        win::FreeLibrary(module);
    }
    fuzz::QueryVersionBlock(kModule);
    return 0;
}
