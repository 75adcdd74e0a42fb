// Containment on Windows: every folder on the way to a target is opened without following a
// reparse point (a symbolic link or junction is refused) and held open without delete sharing,
// so no folder on the way can be renamed or replaced while the file is written; files are
// written under a temporary name and renamed into place when complete.
#include "../contained_folder.h"

#include <windows.h>

#include <random>

#include "../host_files.h"
#include "archive/archive_error.h"

namespace archive::detail {

namespace {

std::string SystemText(DWORD code) {
    char* text = nullptr;
    // With the allocate flag the system creates the buffer and stores its address in text, hence
    // the cast of a pointer to a pointer; LocalFree releases it below.
    DWORD n = ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                               nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string out = n > 0 ? std::string(text, n) : "error " + std::to_string(code);
    if (text != nullptr) ::LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out;
}

// Opens a folder itself (not what a reparse point leads to).
HANDLE OpenFolderHandle(const std::string& path) {
    // Backup semantics are what lets CreateFile open a folder at all. Delete sharing is left out,
    // so the folder cannot be renamed or removed while the handle is open.
    return ::CreateFileA(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

// path names the last folder reached, and chain owns the handles that pin it and the folders above
// it.
struct FolderHandle {
    std::string path;
    std::vector<HANDLE> chain;  // the root and every folder on the way
};

void FolderHandleClose::operator()(FolderHandle* folder) const {
    for (HANDLE h : folder->chain) ::CloseHandle(h);
    delete folder;
}

ContainedFolder::ContainedFolder(const std::string& hostRoot) : root_(hostRoot) {
    HANDLE h = OpenFolderHandle(hostRoot);
    if (h == INVALID_HANDLE_VALUE)
        throw ArchiveError("cannot open the destination folder " + hostRoot + ": " + SystemText(::GetLastError()));
    rootHandle_ = reinterpret_cast<std::intptr_t>(h);
}

ContainedFolder::~ContainedFolder() { ::CloseHandle(reinterpret_cast<HANDLE>(rootHandle_)); }

// Walks down from the root one component at a time, creating folders that do not exist. *folder is
// set only on Ok; otherwise *message says why. Refused means a link stood in the way, Failed
// covers the other errors.
Reach ContainedFolder::OpenFolder(const std::vector<std::string>& components, OpenedFolder* folder,
                                  std::string* message) const {
    OpenedFolder opened(new FolderHandle{root_, {}});
    HANDLE root = OpenFolderHandle(root_);
    if (root == INVALID_HANDLE_VALUE) {
        *message = "cannot open the destination folder: " + SystemText(::GetLastError());
        return Reach::Failed;
    }
    opened->chain.push_back(root);
    for (const std::string& name : components) {
        std::string next = opened->path;
        // A root such as "C:\" already ends in a separator and gets no second one.
        if (next.empty() || (next.back() != '/' && next.back() != '\\')) next += '/';
        next += name;
        HANDLE h = OpenFolderHandle(next);
        // Only a missing folder is created. If somebody else creates it in between,
        // ERROR_ALREADY_EXISTS is accepted, and what is there now is opened and goes through the
        // same checks below.
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_FILE_NOT_FOUND) {
            if (!::CreateDirectoryA(next.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS) {
                *message = "cannot create folder " + name + ": " + SystemText(::GetLastError());
                return Reach::Failed;
            }
            h = OpenFolderHandle(next);
        }
        if (h == INVALID_HANDLE_VALUE) {
            *message = "cannot open folder " + name + ": " + SystemText(::GetLastError());
            return Reach::Failed;
        }
        // Stored before the checks, so the chain owns the handle on the early returns too.
        opened->chain.push_back(h);
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(h, &info)) {
            *message = "cannot open folder " + name + ": " + SystemText(::GetLastError());
            return Reach::Failed;
        }
        // The attributes come from the open handle, not from the path, so they describe the very
        // object being held. This test precedes the folder test because a junction carries both
        // attributes, and a link to a file should be reported as a link.
        if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
            *message = "folder " + name + " is a symbolic link";
            return Reach::Refused;
        }
        if (!(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
            *message = "cannot open folder " + name + ": it is a file";
            return Reach::Failed;
        }
        opened->path = next;
    }
    *folder = std::move(opened);
    return Reach::Ok;
}

// Takes over the opened folder, so its handles stay open until this object goes and the path used
// by Commit and Discard keeps leading to the same place.
PendingFile::PendingFile(OpenedFolder folder, std::string name) : folder_(std::move(folder)), name_(std::move(name)) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    HANDLE h = INVALID_HANDLE_VALUE;
    // Another random name is tried only when the last one was taken; a different error ends the
    // loop at once.
    for (int attempt = 0; attempt < 100 && h == INVALID_HANDLE_VALUE; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        tempName_.assign(1, '.');
        // At most 64 bytes of the name are used, which limits the temporary name to 1 + 64 + 1 +
        // 16 + 5 = 87 bytes. The shape is the one IsExtractionLeftover recognises.
        tempName_.append(name_, 0, 64).append(1, '.').append(suffix).append(".part");
        const std::string path = folder_->path + "/" + tempName_;
        // CREATE_NEW never opens an existing file, and share mode 0 keeps others from opening this
        // one while it is written.
        h = ::CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE && ::GetLastError() != ERROR_FILE_EXISTS) break;
    }
    if (h == INVALID_HANDLE_VALUE) throw ArchiveError("cannot create " + name_ + ": " + SystemText(::GetLastError()));
    file_ = reinterpret_cast<std::intptr_t>(h);
}

PendingFile::~PendingFile() {
    if (!committed_) Discard();
}

// The handle is closed first, because a file opened without sharing cannot be deleted while it is
// open. After a failed Commit the handle is already gone and only the deletion remains.
void PendingFile::Discard() {
    if (file_ != -1) ::CloseHandle(reinterpret_cast<HANDLE>(file_));
    file_ = -1;
    if (!tempName_.empty()) ::DeleteFileA((folder_->path + "/" + tempName_).c_str());
}

void PendingFile::Write(const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so large buffers go out in pieces of at most 1 GiB; 2.5
        // GiB needs at least three calls.
        DWORD chunk = static_cast<DWORD>(size < (1u << 30) ? size : (1u << 30));
        DWORD written = 0;
        // A write of zero bytes counts as a failure, since the loop would otherwise never end.
        if (!::WriteFile(reinterpret_cast<HANDLE>(file_), p, chunk, &written, nullptr) || written == 0)
            throw ArchiveError("cannot write " + name_ + ": " + SystemText(::GetLastError()));
        p += written;
        size -= written;
    }
}

void PendingFile::Commit(std::time_t modified, const std::string& what, const win::LockedFileLog& log) {
    // Seconds since 1970 to 100-nanosecond ticks since 1601.
    const ULONGLONG ticks = (static_cast<ULONGLONG>(modified) + 11644473600ull) * 10000000ull;
    FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    HANDLE h = reinterpret_cast<HANDLE>(file_);
    ::SetFileTime(h, nullptr, nullptr, &time);
    const bool closed = ::CloseHandle(h);
    file_ = -1;
    if (!closed) throw ArchiveError("cannot write " + name_ + ": " + SystemText(::GetLastError()));
    const std::string from = folder_->path + "/" + tempName_;
    const std::string to = folder_->path + "/" + name_;
    // A target that another program has open without FILE_SHARE_DELETE cannot be replaced:
    // Retried for the few seconds a scanner holds a file. ReplaceFile would keep the old file's
    // attributes and access list, which the package's file must not inherit, and opens the
    // replaced file for deletion as well.
    const DWORD error = MoveReplacingWhileLocked(from, to, what, log);
    if (error != ERROR_SUCCESS) throw ArchiveError("cannot replace " + name_ + ": " + SystemText(error));
    committed_ = true;
}

}  // namespace archive::detail
