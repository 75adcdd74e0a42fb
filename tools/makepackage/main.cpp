// make-package: builds the installation package (a password-protected ZIP archive of every
// file of a product folder, paths relative to the folder) the way the vendor ships it.
//
//   make-package [--password TEXT] [--level N] [--quiet] <product folder> <package file>
//
// Folders are host paths. The password defaults to the installer's package password.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archive/archive_error.h"
#include "archive/zip_folder.h"
#include "common/build_settings.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace {

int Usage() {
    std::fputs("usage: make-package [--password TEXT] [--level N] [--quiet] <product folder> <package file>\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    archive::ZipFolderOptions options;
    options.password = settings::kPackagePassword;
    bool quiet = false;
    std::string folder, package;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--password" && i + 1 < argc) {
            options.password = win::text::Utf8ToGbk(argv[++i]);
        } else if (arg == "--level" && i + 1 < argc) {
            options.level = std::atoi(argv[++i]);
            if (options.level < 0 || options.level > 9) return Usage();
        } else if (arg == "--quiet") {
            quiet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else if (folder.empty()) {
            folder = arg;
        } else if (package.empty()) {
            package = arg;
        } else {
            return Usage();
        }
    }
    if (folder.empty() || package.empty()) return Usage();
    try {
        archive::ZipFolderSummary summary =
            archive::ZipFolder(win::paths::FromHost(folder), win::paths::FromHost(package), options);
        if (!quiet) std::printf("%s: %d files, %llu bytes\n", package.c_str(), summary.files,
                                static_cast<unsigned long long>(summary.bytes));
        return 0;
    } catch (const archive::ArchiveError& e) {
        std::fprintf(stderr, "make-package: %s\n", win::text::GbkToUtf8(e.what()).c_str());
        return 1;
    }
}
