// Extraction of a ZIP archive (deflate or stored, optionally with the traditional password
// scheme) into a folder, one entry after the other in archive order.
//
// - Before anything of an entry is written, the decision handler sees the entry's decoded name
//   and full destination path and may skip it. Decisions are made in order, each after every
//   earlier entry is completely on disk, so a decision can look at what earlier entries wrote.
// - Existing files are replaced; missing folders of an entry are created.
// - An entry whose name is absolute, has a drive letter, a ".." component or a colon, or whose
//   folder on disk is a symbolic link, is refused and passed over: nothing is ever written
//   outside the destination folder.
// - An entry that cannot be decoded (wrong password, bad checksum, damaged data, unsupported
//   method) is passed over and leaves no file: data goes to a temporary file beside the target,
//   renamed into place only once the checksum is right.
// - A file that another program holds open for a moment (a virus scanner glancing at a file
//   written just before) is replaced once it lets go: the replacement is retried for a few
//   seconds (platform/file_retry.h), each retry told to onRetry.
// - The archive that cannot be opened or read, and a folder or file that cannot be written,
//   raise ArchiveError; what was written before stays.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_retry.h"

namespace archive {

struct EntryStart {
    int index = 0;             // position in the archive's directory
    std::string name;          // decoded entry name (GBK), as stored, with '/' separators
    std::string destination;   // full Windows path of the file or folder it would become
    bool isDirectory = false;
    std::uint64_t size = 0;    // uncompressed size
};

// Set skip to pass over the entry; skip is false on entry.
using StartEntryHandler = std::function<void(const EntryStart& entry, bool& skip)>;
// Whole-archive percentage by uncompressed bytes (0-100); reported when it grows, and 100 at the end.
using PercentHandler = std::function<void(int percent)>;

struct ExtractOptions {
    std::string password;          // empty: no password
    StartEntryHandler onStartEntry;
    PercentHandler onPercent;
    int decodeThreads = 0;         // 0: one per processor, at most 4
    win::LockedFileLog onRetry;    // each retry of a file held by another program (a line, GBK)
};

struct PassedOver {
    int index = 0;
    std::string name;    // decoded (GBK)
    std::string reason;  // English, for logs and tests
};

struct ExtractSummary {
    int written = 0;                  // files and folders written
    int skipped = 0;                  // passed over by the decision handler
    std::vector<PassedOver> refused;  // unsafe names or folders
    std::vector<PassedOver> failed;   // entries that could not be decoded
};

// archivePath and destFolder are Windows paths (GBK). Raises ArchiveError as described above.
ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& destFolder,
                              const ExtractOptions& options);

}  // namespace archive
