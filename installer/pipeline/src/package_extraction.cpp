#include "pipeline/package_extraction.h"

#include <exception>
#include <string_view>

#include "archive/archive_error.h"
#include "common/build_settings.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace installer {

namespace {

// True when the (upper-cased) text holds the word at a character boundary: the second byte
// of a double-byte character never starts a match.
bool Contains(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= text.size(); i += win::text::CharLength(text, i)) {
        if (text.compare(i, word.size(), word) == 0) return true;
    }
    return false;
}

}  // namespace

bool PackageExtraction::UnzipPackage(const std::string& ArchivePath, const std::string& DestFolder) {
    summary_ = {};
    try {
        archive::ExtractOptions options;
        options.password = settings::kPackagePassword;
        options.onStartEntry = [this](const archive::EntryStart& entry, bool& skip) {
            std::string name = entry.destination;
            vclnzp1StartUnZip(entry.index, name, skip);
        };
        options.onPercent = [this](int percent) { vclnzp1TotalPercentDone(percent); };
        options.onRetry = [this](const std::string& line) { ui_.LogLine(line); };
        ui_.ProcessMessages();
        summary_ = archive::ExtractArchive(ArchivePath, DestFolder, options);
        // An entry that could not be written (wrong password, damaged data, a name that cannot
        // be used here) is a file missing from the installation: the extraction has failed.
        // Entries the keep rules pass over are no failures.
        return summary_.failed.empty() && summary_.refused.empty();
    } catch (const std::exception&) {
        return false;
    }
}

void PackageExtraction::vclnzp1StartUnZip(int /*Index*/, std::string& FName, bool& Skip) {
    const std::string path = win::text::UpperAscii(FName);
    const std::string name = win::text::UpperAscii(win::paths::NameOf(FName));
    const std::string installDir = context_.InstallDir();

    if (name == "BRENNIC.EXE") {
        Skip = true;  // the running installer is never overwritten
    } else if (Contains(path, "CONFIG.INI") && win::FileExists(installDir + "conf\\config.ini")) {
        Skip = true;  // an existing connection configuration stays (the test also takes BakConfig.ini)
    } else if (Contains(path, "BAKCONFIG.INI") && win::FileExists(installDir + "conf\\BakConfig.ini")) {
        Skip = true;
    } else if (Contains(path, "VELMORAWEB")) {
        Skip = true;
    } else if (name == "DEFAULT.HTM") {
        Skip = true;
    } else if (Contains(path, "WEBSCRIPT\\IMG")) {
        Skip = true;
    } else if (Contains(path, "VELMORAMYSQL") && context_.FUpgrade &&
               (Contains(path, "VELMORAMYSQL\\DATA\\") || win::FileExists(FName))) {
        // On an upgrade the server program, its settings and its data stay. A server program
        // that is missing (the removal program took it and kept the data) comes from the package.
        Skip = true;
    }
}

void PackageExtraction::vclnzp1TotalPercentDone(int Percent) { ui_.SetProgress(Percent); }

}  // namespace installer
