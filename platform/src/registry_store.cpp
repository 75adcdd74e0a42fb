/*
 * Keeps one parsed tree per hive in memory and ties it to the hive's file. ReadHive and ChangeHive
 * both call Refresh first, which parses the file again only when it is no longer the one cached,
 * and then run the caller's callback on the tree. ChangeHive also holds machine::Lock and saves a
 * changed tree with Write. One mutex guards both caches during callbacks, so a callback must not
 * call ReadHive or ChangeHive itself.
 */
#include "registry_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>

#include "platform/machine.h"
#include "regedit_format.h"

namespace win::registry {

namespace {

// Once loaded is true and Refresh has returned, root is set, even for a missing or damaged file;
// present goes with an open fd.
struct HiveCache {
    std::string file;
    bool loaded = false;
    bool present = false;  // false: no file yet, an empty hive
    // The parsed file stays open: while its inode is in use no new file can get the same
    // number, so an equal inode, size and times mean the very same file.
    int fd = -1;
    struct stat st {};
    LONG error = ERROR_SUCCESS;  // ERROR_REGISTRY_CORRUPT for a damaged file
    std::unique_ptr<Key> root;

    void Reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        loaded = false;
        present = false;
        error = ERROR_SUCCESS;
        root.reset();
        file.clear();
    }
};

std::mutex cache_mutex;
HiveCache caches[2];

HiveCache& CacheOf(HiveId hive) { return caches[hive == HiveId::LocalMachine ? 0 : 1]; }

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The change time is compared too, since a program can set the modification time back after an
// edit.
bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) &&
           SameTime(a.st_ctim, b.st_ctim);
}

bool ReadAll(int fd, std::string& out) {
    char buffer[65536];
    while (true) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<std::size_t>(n));
    }
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as failure, as repeating a write that makes no progress could loop forever.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Brings the cache up to date with the file; the hive's error (corrupt) or ERROR_SUCCESS.
LONG Refresh(HiveCache& c, HiveId hive) {
    std::string file = HiveFile(hive);
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) {
            if (errno != ENOENT && errno != ENOTDIR) return ERROR_CANTREAD;
            // The file is still missing, so the empty tree in the cache stands.
            if (c.loaded && c.file == file && !c.present) return ERROR_SUCCESS;
            auto empty = std::make_unique<Key>();
            c.Reset();
            c.file = file;
            c.loaded = true;
            c.root = std::move(empty);
            return ERROR_SUCCESS;
        }
        // The stored error is returned as well, so a damaged file is not parsed again until it
        // changes.
        if (c.loaded && c.present && c.file == file && SameFile(c.st, st)) return c.error;

        int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            // The next round looks again and treats a file that is really gone as an empty hive.
            // After three such rounds the read fails.
            if (errno == ENOENT) continue;  // replaced between stat and open
            return ERROR_CANTREAD;
        }
        std::string text;
        // Overwrites st with the data of the file actually opened, which may not be the one that
        // stat saw.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadAll(fd, text)) {
            ::close(fd);
            return ERROR_CANTREAD;
        }
        auto root = std::make_unique<Key>();
        ParseError damage;
        bool ok = ParseHive(text, HiveRootName(hive), *root, &damage);
        // Replaces the old cache only after reading and parsing, so a failed read leaves it as it
        // was.
        c.Reset();
        c.file = file;
        c.loaded = true;
        c.present = true;
        c.fd = fd;
        c.st = st;
        c.error = ok ? ERROR_SUCCESS : ERROR_REGISTRY_CORRUPT;
        c.root = ok ? std::move(root) : std::make_unique<Key>();
        return c.error;
    }
    return ERROR_CANTREAD;
}

void SyncFolder(const std::string& folder) {
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// Writes the cached tree as the hive's new file: temporary file, sync, rename.
LONG Write(HiveCache& c, HiveId hive) {
    std::string text = FormatHive(*c.root, HiveRootName(hive));
    std::filesystem::path folder = std::filesystem::path(c.file).parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The temporary file sits in the same folder because rename cannot cross file systems.
    std::string temp = c.file + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return ERROR_CANTWRITE;
    // The order matters: the text is synced before the rename, so the hive's name does not point
    // to unwritten data after a crash. Readers see the old file or the new one, not a part of
    // either.
    bool ok = ::fchmod(fd, 0644) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0 &&
              ::rename(temp.c_str(), c.file.c_str()) == 0;
    struct stat st {};
    // Taken after the rename, which can alter the change time; an earlier record would make the
    // next Refresh parse the file again.
    if (!ok || ::fstat(fd, &st) != 0) {
        ::unlink(temp.c_str());
        ::close(fd);
        return ERROR_CANTWRITE;
    }
    // The rename is an entry in the folder, so the folder is synced as well.
    SyncFolder(folder.string());
    if (c.fd >= 0) ::close(c.fd);
    c.fd = fd;
    c.st = st;
    c.present = true;
    c.error = ERROR_SUCCESS;
    return ERROR_SUCCESS;
}

}  // namespace

const char* HiveRootName(HiveId hive) {
    return hive == HiveId::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::string HiveFile(HiveId hive) {
    return machine::StatePath(hive == HiveId::LocalMachine ? "registry/HKLM.reg" : "registry/HKCU.reg");
}

LONG ReadHive(HiveId hive, const std::function<LONG(const Key& root)>& read) {
    try {
        std::lock_guard<std::mutex> guard(cache_mutex);
        HiveCache& c = CacheOf(hive);
        try {
            LONG rc = Refresh(c, hive);
            if (rc != ERROR_SUCCESS) return rc;
            // The tree may be used only inside the callback, while the mutex is held.
            return read(*c.root);
        } catch (const std::bad_alloc&) {
            c.Reset();
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_CANTREAD;
    }
}

LONG ChangeHive(HiveId hive, const std::function<LONG(Key& root, bool* changed)>& change) {
    try {
        machine::Lock lock;
        std::lock_guard<std::mutex> guard(cache_mutex);
        HiveCache& c = CacheOf(hive);
        try {
            // Runs under both locks, so the change starts from the file as it is now and not from
            // an older cached tree.
            LONG rc = Refresh(c, hive);
            if (rc != ERROR_SUCCESS) return rc;
            bool changed = false;
            rc = change(*c.root, &changed);
            // An error returned here does not reset the cache, so a callback has to fail before it
            // alters the tree.
            if (rc != ERROR_SUCCESS || !changed) return rc;
            rc = Write(c, hive);
            if (rc != ERROR_SUCCESS) c.Reset();  // the change lives only in memory: drop it
            return rc;
        } catch (...) {
            // The callback may have stopped halfway; dropping the tree makes the next call load
            // the file again.
            c.Reset();
            throw;
        }
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_CANTWRITE;
    }
}

}  // namespace win::registry
