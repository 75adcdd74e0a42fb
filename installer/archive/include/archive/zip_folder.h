// Writes a folder tree into a ZIP archive: every file below the root, recursively, with paths
// relative to the root; hidden and system files are left out (the files inside a hidden or
// system folder are stored), and so are the temporary files of interrupted extractions and
// archives (archive/leftovers.h); read-only files are stored; empty folders get no entry;
// symbolic links are not followed. Entries are deflated and protected with the traditional password scheme when a
// password is given; names that are not plain ASCII are stored as UTF-8 and flagged so. Zip64
// records are written where a size or offset needs them.
//
// The archive is written to a temporary file beside it and renamed into place when complete,
// so a failed run never leaves a broken archive under the final name. A file to store, or the
// new archive, that another program holds for a moment (a virus scanner) is read or renamed
// once it lets go: retried for a few seconds (platform/file_retry.h), each retry told to
// onRetry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/file_retry.h"

namespace archive {

struct ZipFolderOptions {
    std::string password;                          // empty: no encryption
    int level = 6;                                 // deflate level
    std::function<void(int percent)> onPercent;    // by bytes read, when it grows; 100 at the end
    int compressThreads = 0;                       // 0: one per processor, at most 4
    std::uint64_t zip64Threshold = 0xF0000000u;    // files at least this large get zip64 records
    win::LockedFileLog onRetry;                    // each retry of a file held by another program
};

struct ZipFolderSummary {
    int files = 0;
    std::uint64_t bytes = 0;  // uncompressed bytes stored
    // The links that were left out (symbolic links, junctions), as Windows paths (GBK): what
    // they lead to is not this folder's, and a backup must not follow them out of it.
    std::vector<std::string> leftOutLinks;
};

// rootFolder and archivePath are Windows paths (GBK). Raises ArchiveError on any failure (a
// file that cannot be read, the archive that cannot be written); no archive is left then.
ZipFolderSummary ZipFolder(const std::string& rootFolder, const std::string& archivePath,
                           const ZipFolderOptions& options);

}  // namespace archive
