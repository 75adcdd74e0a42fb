// Writing below one host folder without ever leaving it: every folder on the way to a target is
// opened relative to its parent without following symbolic links, and files are written to a
// temporary name beside the target and renamed into place only when complete.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "platform/file_retry.h"

namespace archive::detail {

// A folder reached below the root, held open (one form per operating system: on Linux its
// descriptor, on Windows the handles of every folder on the way, which keep them from being
// renamed or replaced meanwhile).
struct FolderHandle;
struct FolderHandleClose {
    void operator()(FolderHandle* folder) const;
};
using OpenedFolder = std::unique_ptr<FolderHandle, FolderHandleClose>;

// Outcome of reaching a folder below the root.
enum class Reach { Ok, Refused, Failed };

class ContainedFolder {
public:
    explicit ContainedFolder(const std::string& hostRoot);  // throws ArchiveError
    ~ContainedFolder();
    ContainedFolder(const ContainedFolder&) = delete;
    ContainedFolder& operator=(const ContainedFolder&) = delete;

    const std::string& root() const { return root_; }

    // Opens (creating what is missing) the folder that the host components name below the root.
    // Refused: a component is a symbolic link. Failed: a component cannot be made a folder; the
    // message says why. On Ok, *folder holds the folder open (the root itself included).
    Reach OpenFolder(const std::vector<std::string>& components, OpenedFolder* folder, std::string* message) const;

private:
    std::string root_;
    std::intptr_t rootHandle_ = -1;  // descriptor, or handle on Windows
};

// A file being written in a folder: a temporary file until Commit renames it onto the target.
// Destroying it uncommitted removes the temporary file. A target that another program holds
// open (a virus scanner's glance at a file written just before) is retried as file_retry.h
// says, each retry told to `log` under `what`.
class PendingFile {
public:
    PendingFile(OpenedFolder folder, std::string name);  // throws ArchiveError
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void Write(const void* data, std::size_t size);  // throws ArchiveError
    void Commit(std::time_t modified, const std::string& what, const win::LockedFileLog& log);  // throws ArchiveError

private:
    void Discard();
    OpenedFolder folder_;
    std::intptr_t file_ = -1;  // descriptor, or handle on Windows
    std::string name_;
    std::string tempName_;
    bool committed_ = false;
};

}  // namespace archive::detail
