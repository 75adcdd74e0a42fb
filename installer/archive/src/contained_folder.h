// Writing below one host folder without ever leaving it: every folder on the way to a target is
// opened relative to its parent without following symbolic links, and files are written to a
// temporary name beside the target and renamed into place only when complete.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace archive::detail {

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
    // message says why. On Ok, *fd is an open folder descriptor the caller closes (-1 for the root
    // itself is never returned: the root is duplicated).
    Reach OpenFolder(const std::vector<std::string>& components, int* fd, std::string* message) const;

private:
    std::string root_;
    int rootFd_ = -1;
};

// A file being written in a folder: a temporary file until Commit renames it onto the target.
// Destroying it uncommitted removes the temporary file.
class PendingFile {
public:
    PendingFile(int folderFd, std::string name);  // takes ownership of folderFd; throws ArchiveError
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    void Write(const void* data, std::size_t size);  // throws ArchiveError
    void Commit(std::time_t modified);              // throws ArchiveError

private:
    void Discard();
    int folderFd_;
    int fd_ = -1;
    std::string name_;
    std::string tempName_;
    bool committed_ = false;
};

}  // namespace archive::detail
