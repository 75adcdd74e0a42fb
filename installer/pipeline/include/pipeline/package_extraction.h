// Extraction of the package (and, in a rollback, of a smart-backup archive) into the
// installation folder, with the per-entry keep rules: the running installer is never replaced,
// an existing connection or backup configuration stays, web content is never written, and on an
// upgrade the private database server tree is left as it is (its files that are missing, outside
// the data folder, are written).
#pragma once

#include <string>

#include "archive/zip_extract.h"
#include "installer/install_context.h"
#include "installer/user_interface.h"

namespace installer {

// The main window's archive reader vclnzp1 with its two event handlers.
class PackageExtraction {
public:
    PackageExtraction(const InstallContext& context, UserInterface& ui) : context_(context), ui_(ui) {}

    // Extracts every entry the filter lets through into DestFolder, replacing existing files.
    // False when the archive is missing, unreadable or damaged, a file cannot be written, or an
    // entry cannot be extracted (wrong password, damaged data, checksum, unusable or unsafe
    // name); the other entries are still written and what was written stays. Entries the
    // filter passes over are no failure.
    bool UnzipPackage(const std::string& ArchivePath, const std::string& DestFolder);

    // The filter, run before anything of an entry is written. FName is the entry's full
    // destination path; setting Skip passes the entry over.
    void vclnzp1StartUnZip(int Index, std::string& FName, bool& Skip);

    // The whole-archive percentage: moves the progress bar.
    void vclnzp1TotalPercentDone(int Percent);

    // What the last UnzipPackage passed over, for the record.
    const archive::ExtractSummary& LastSummary() const { return summary_; }

private:
    const InstallContext& context_;
    UserInterface& ui_;
    archive::ExtractSummary summary_;
};

}  // namespace installer
