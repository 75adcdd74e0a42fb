// ZIP reading and extraction: the input is a package on C:, extracted into a folder of drive D:
// with the password the seeds were made with. Whatever the archive says, nothing may be
// written or changed outside the destination folder.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "archive/archive_error.h"
#include "archive/zip_extract.h"
#include "fuzz_machine.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// scripts/fuzz makes the seed packages with this password.
const char* const kSeedPassword = "qx";
const char* const kPackage = "C:\\in\\package.zip";
const char* const kDestination = "D:\\out";

// Every path of the machine root outside the destination folder, with the size of each file.
std::set<std::string> OutsideDestination() {
    const fs::path destination = *win::paths::ToHost(kDestination);
    std::set<std::string> seen;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(fuzz::MachineRoot(), ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (ec) break;
        if (it->path() == destination) {
            it.disable_recursion_pending();
            continue;
        }
        std::string entry = it->path().string();
        if (it->is_regular_file(ec) && it->path() != fs::path(*win::paths::ToHost(kPackage)))
            entry += " " + std::to_string(it->file_size(ec));
        seen.insert(entry);
    }
    return seen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::WriteMachineFile(kPackage, fuzz::AsText(data, size));
    fuzz::RemoveMachineFolder(kDestination);
    static const std::set<std::string> before = OutsideDestination();

    archive::ExtractOptions options;
    options.password = kSeedPassword;
    options.decodeThreads = 1;
    options.onStartEntry = [](const archive::EntryStart& entry, bool&) {
        // The decision handler only ever sees destinations inside the folder.
        if (entry.destination.rfind(std::string(kDestination) + "\\", 0) != 0) {
            std::fprintf(stderr, "entry %d leads to %s\n", entry.index, entry.destination.c_str());
            std::abort();
        }
    };
    try {
        archive::ExtractArchive(kPackage, kDestination, options);
    } catch (const archive::ArchiveError&) {
        // A damaged archive is reported; what was written stays inside the folder.
    }
    if (OutsideDestination() != before) {
        std::fprintf(stderr, "the extraction changed the machine outside %s\n", kDestination);
        std::abort();
    }
    return 0;
}
