// Modules opened for their resources, and the look-up, load and copy calls.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "byte_order.h"
#include "read_at.h"
#include "platform/files.h"
#include "platform/handles.h"
#include "platform/paths.h"
#include "platform/resource_section.h"
#include "platform/resources.h"

namespace win {

namespace {

// Copies and comparisons go through the data in pieces of at most 1 MiB, so their memory use does
// not grow with the resource.
constexpr std::size_t kCopyChunk = 1 << 20;

// An open resource file with its parsed entries. An HMODULE is the address of one of these and an
// HRSRC is the address of an element of entries, so both kinds of handle end with the object.
struct Module {
    int fd = -1;
    DWORD sectionError = ERROR_SUCCESS;  // set: look-ups fail with it
    // Filled once in OpenModule and left alone afterwards. Adding or removing an element could
    // move the others and break the HRSRC handles already given out.
    std::vector<res::ResourceEntry> entries;
    // Data read by LoadResource, keyed by entry address. Callers hold pointers into these vectors,
    // so a vector must not be resized or dropped while its module lives.
    std::map<const res::ResourceEntry*, std::unique_ptr<std::vector<BYTE>>> loaded;

    // The descriptor is -1 in the placeholder that SelfModule makes when the executable cannot be
    // opened.
    ~Module() {
        if (fd >= 0) ::close(fd);
    }
};

// One mutex guards both the set of live modules and the loaded map of each module. It is not
// recursive, so code holding it must not call a function here that takes it again.
std::mutex& Lock() {
    static std::mutex m;
    return m;
}

// Modules handed out and not yet freed; a handle is used only when it is in here.
std::set<const Module*>& LiveModules() {
    static std::set<const Module*> live;
    return live;
}

// Opens a host file as a module. Sets GetLastError and returns null on failure.
std::unique_ptr<Module> OpenModule(const std::string& hostPath, bool strict) {
    int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_MOD_NOT_FOUND : ERROR_ACCESS_DENIED);
        return nullptr;
    }
    auto module = std::make_unique<Module>();
    // The module owns the descriptor from here on, so the early returns below close it through the
    // destructor.
    module->fd = fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    res::SectionLocation location;
    switch (res::LocateSection(fd, static_cast<std::uint64_t>(st.st_size), &location)) {
    case res::SectionStatus::kNone:
        // A file without resources still opens as a module; the error is kept for Find to report.
        module->sectionError = ERROR_RESOURCE_DATA_NOT_FOUND;
        break;
    case res::SectionStatus::kDamaged:
        module->sectionError = ERROR_BAD_FORMAT;
        break;
    case res::SectionStatus::kFound:
        if (auto entries = res::ReadSection(fd, location)) {
            module->entries = std::move(*entries);
        } else {
            module->sectionError = ERROR_BAD_FORMAT;
        }
        break;
    }
    // LoadLibraryExA passes strict and refuses a damaged section at once. SelfModule does not, so
    // the running program keeps its module and meets ERROR_BAD_FORMAT when it looks something up.
    if (strict && module->sectionError == ERROR_BAD_FORMAT) {
        SetLastError(ERROR_BAD_FORMAT);
        return nullptr;
    }
    return module;
}

// The running executable's module, opened once and kept for the life of the process.
Module* SelfModule() {
    static Module* self = [] {
        char buffer[PATH_MAX];
        // readlink adds no terminating zero, so the path is built from the returned length.
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        std::unique_ptr<Module> m;
        if (n > 0) m = OpenModule(std::string(buffer, static_cast<std::size_t>(n)), false);
        if (!m) {
            // With no entries and sectionError set, the placeholder makes look-ups fail in the
            // usual way, and callers need no test for a missing module.
            m = std::make_unique<Module>();
            m->sectionError = ERROR_RESOURCE_DATA_NOT_FOUND;
        }
        return m.release();
    }();
    return self;
}

// The module behind a handle (null: the running executable); null with ERROR_INVALID_HANDLE
// for a handle that is not a live module. Call with the lock held.
Module* ResolveModule(HMODULE handle) {
    if (handle == nullptr) {
        Module* self = SelfModule();
        // Inserting the same pointer again changes nothing, so this can run on each call with a
        // null handle.
        LiveModules().insert(self);
        return self;
    }
    // The handle is compared with the known addresses before it is followed; a value outside the
    // set is not dereferenced.
    auto* m = static_cast<const Module*>(handle);
    if (LiveModules().count(m) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<Module*>(m);
}

// The entry behind a resource handle, when it belongs to the module.
const res::ResourceEntry* ResolveEntry(const Module* m, HRSRC resource) {
    // Compared as addresses: the handle may point anywhere.
    const auto at = reinterpret_cast<std::uintptr_t>(resource);
    const auto first = reinterpret_cast<std::uintptr_t>(m->entries.data());
    const std::uintptr_t span = m->entries.size() * sizeof(res::ResourceEntry);
    // The order of the tests matters: at < first comes before the subtraction, which would
    // otherwise wrap. If an entry took 96 bytes and there were three, the offsets 0, 96 and 192
    // would pass, while 100 (inside an entry) and 288 (past the end) would fail.
    if (m->entries.empty() || at < first || at - first >= span || (at - first) % sizeof(res::ResourceEntry) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<const res::ResourceEntry*>(resource);
}

// A name or type argument as an id: integer ids, "#123", or a name. Sets ERROR_INVALID_PARAMETER
// for a "#" text that is not a number.
bool ArgumentId(LPCSTR arg, res::ResourceId* id) {
    // The test looks at the pointer's value: one that fits in 16 bits is the id itself. Null
    // therefore becomes id 0 and does not reach the text parser.
    if (IS_INTRESOURCE(arg)) {
        *id = res::ResourceId::Ordinal(static_cast<WORD>(reinterpret_cast<std::uintptr_t>(arg)));
        return true;
    }
    // FromText refuses an empty text too, which ends in the same error.
    auto parsed = res::ResourceId::FromText(arg);
    if (!parsed) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *id = std::move(*parsed);
    return true;
}

// The languages to try, in Windows' order, for a requested language.
std::vector<WORD> LanguageOrder(WORD language) {
    // Exact language first, then its primary language, then neutral. For 0x0804 this gives 0x0804,
    // 0x0004 and 0x0000.
    std::vector<WORD> order{language, MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL),
                            MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)};
    if (PRIMARYLANGID(language) == LANG_NEUTRAL) {
        // SUBLANG_SYS_DEFAULT skips the user's language and goes on to the system's. Both are
        // kMachineLanguage here, so values can repeat in the list; Find takes the first match, so
        // repeats do no harm.
        if (SUBLANGID(language) != SUBLANG_SYS_DEFAULT) {
            order.push_back(kMachineLanguage);  // thread and user language
            order.push_back(MAKELANGID(PRIMARYLANGID(kMachineLanguage), SUBLANG_NEUTRAL));
        }
        order.push_back(kMachineLanguage);  // system language
        order.push_back(MAKELANGID(PRIMARYLANGID(kMachineLanguage), SUBLANG_NEUTRAL));
        order.push_back(MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT));
    }
    return order;
}

// Shared by both public look-ups. The result is the address of an entry inside the module, which
// the caller does not free and which ends with the module.
HRSRC Find(HMODULE handle, LPCSTR type, LPCSTR name, WORD language) {
    std::lock_guard<std::mutex> guard(Lock());
    Module* m = ResolveModule(handle);
    if (m == nullptr) return nullptr;
    res::ResourceId typeId, nameId;
    if (!ArgumentId(type, &typeId) || !ArgumentId(name, &nameId)) return nullptr;
    // Arguments are checked before this, so a malformed name gives ERROR_INVALID_PARAMETER even
    // when the module has no usable section.
    if (m->sectionError != ERROR_SUCCESS) {
        SetLastError(m->sectionError);
        return nullptr;
    }
    std::vector<const res::ResourceEntry*> candidates;
    bool typeFound = false;
    for (const res::ResourceEntry& e : m->entries) {
        if (!res::SameId(e.type, typeId)) continue;
        // Remembered apart from the candidates so that a wrong name under a known type can be told
        // from an unknown type.
        typeFound = true;
        if (res::SameId(e.name, nameId)) candidates.push_back(&e);
    }
    if (candidates.empty()) {
        SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
        return nullptr;
    }
    // The language loop is the outer one: an earlier language in the order wins over an earlier
    // entry in the file.
    for (WORD lang : LanguageOrder(language))
        for (const res::ResourceEntry* e : candidates)
            if (e->language == lang) return const_cast<res::ResourceEntry*>(e);
    // A neutral request accepts whatever language exists, in file order.
    // ERROR_RESOURCE_LANG_NOT_FOUND is thus left to requests that name a language.
    if (PRIMARYLANGID(language) == LANG_NEUTRAL) return const_cast<res::ResourceEntry*>(candidates.front());
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return nullptr;
}

using detail::ReadAt;

}  // namespace

// Opens a file for its resources without running any of its code. Each successful call makes a
// separate module, even for the same path, and there is no use count: each handle needs its own
// FreeLibrary.
HMODULE LoadLibraryExA(LPCSTR path, HANDLE file, DWORD flags) {
    if (path == nullptr || file != nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if ((flags & (LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_DATAFILE_EXCLUSIVE | LOAD_LIBRARY_AS_IMAGE_RESOURCE)) == 0) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    std::optional<std::string> host = paths::ToHost(path);
    if (!host) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::unique_ptr<Module> m = OpenModule(*host, true);
    if (!m) return nullptr;
    // The lock is taken after the file has been opened and parsed, so slow disk work does not hold
    // up other threads.
    std::lock_guard<std::mutex> guard(Lock());
    // Inserted before release, so the unique_ptr still frees the module if the insertion throws.
    LiveModules().insert(m.get());
    return m.release();
}

// Ends the HRSRC handles of the module and the memory LoadResource gave out for it.
BOOL FreeLibrary(HMODULE module) {
    std::lock_guard<std::mutex> guard(Lock());
    auto* m = static_cast<const Module*>(module);
    if (module == nullptr || LiveModules().count(m) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The running executable's module is shared and lives as long as the process, so freeing it
    // succeeds without doing anything.
    if (m == SelfModule()) return TRUE;
    LiveModules().erase(m);
    delete m;
    return TRUE;
}

// Name comes before type here, but type before name in FindResourceExA and Find.
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    return Find(module, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
}

HRSRC FindResourceExA(HMODULE module, LPCSTR type, LPCSTR name, WORD language) {
    return Find(module, type, name, language);
}

// Reads the data on the first call and returns the same pointer on later ones, valid until the
// module is freed.
HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    std::lock_guard<std::mutex> guard(Lock());
    Module* m = ResolveModule(module);
    if (m == nullptr) return nullptr;
    const res::ResourceEntry* e = ResolveEntry(m, resource);
    if (e == nullptr) return nullptr;
    auto& slot = m->loaded[e];
    if (!slot) {
        // The size is widened before the spare byte is added, so with a 64-bit size_t a dataSize
        // of 0xFFFFFFFF does not wrap to zero. A resource can be that large, which is why running
        // out of memory is caught and reported.
        try {
            // One spare byte so that even an empty resource has memory to point at.
            auto data = std::make_unique<std::vector<BYTE>>(static_cast<std::size_t>(e->dataSize) + 1, BYTE{0});
            if (!ReadAt(m->fd, e->dataOffset, data->data(), e->dataSize)) {
                // Drops the empty slot made by the look-up above, so a later call tries the read
                // again.
                m->loaded.erase(e);
                SetLastError(ERROR_BAD_FORMAT);
                return nullptr;
            }
            slot = std::move(data);
        } catch (const std::bad_alloc&) {
            m->loaded.erase(e);
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return nullptr;
        }
    }
    return slot->data();
}

// The handle from LoadResource already is the data's address.
LPVOID LockResource(HGLOBAL data) { return data; }

// An empty resource also gives 0, and success leaves the last error untouched, so 0 alone does not
// prove a failure.
DWORD SizeofResource(HMODULE module, HRSRC resource) {
    std::lock_guard<std::mutex> guard(Lock());
    Module* m = ResolveModule(module);
    if (m == nullptr) return 0;
    const res::ResourceEntry* e = ResolveEntry(m, resource);
    return e == nullptr ? 0 : e->dataSize;
}

// The memory belongs to the module and goes with FreeLibrary. FALSE is this call's value for
// success.
BOOL FreeResource(HGLOBAL) { return FALSE; }

namespace {

// Where a resource's data lies: a descriptor of the module's file of the caller's own (so the
// reading needs no lock and survives a FreeLibrary; the caller closes it), offset and length.
// -1 with the error set when the module or resource is unknown or no descriptor is left.
int OpenResourceData(HMODULE module, HRSRC resource, std::uint64_t* offset, std::uint64_t* length) {
    std::lock_guard<std::mutex> guard(Lock());
    Module* m = ResolveModule(module);
    if (m == nullptr) return -1;
    const res::ResourceEntry* e = ResolveEntry(m, resource);
    if (e == nullptr) return -1;
    // A duplicate shares its file position with the original, so the callers give an explicit
    // offset with each read.
    const int fd = ::dup(m->fd);
    if (fd < 0) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    *offset = e->dataOffset;
    *length = e->dataSize;
    return fd;
}

}  // namespace

BOOL CopyResourceToFile(HMODULE module, HRSRC resource, LPCSTR windowsPath) {
    std::uint64_t offset = 0, length = 0;
    const int source = OpenResourceData(module, resource, &offset, &length);
    if (source < 0) return FALSE;
    if (windowsPath == nullptr) {
        ::close(source);
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // CREATE_ALWAYS empties an existing file at once, so its old content is gone even when the
    // copy fails later.
    HANDLE target = CreateFileA(windowsPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (target == INVALID_HANDLE_VALUE) {
        ::close(source);
        return FALSE;
    }
    DWORD error = ERROR_SUCCESS;
    try {
        std::vector<BYTE> buffer(static_cast<std::size_t>(length < kCopyChunk ? length : kCopyChunk));
        while (length > 0) {
            // A resource of 2,500,000 bytes goes in pieces of 1,048,576, 1,048,576 and 402,848
            // bytes. An empty one skips the loop and leaves an empty file.
            const std::size_t n = static_cast<std::size_t>(length < kCopyChunk ? length : kCopyChunk);
            if (!ReadAt(source, offset, buffer.data(), n)) {
                error = ERROR_BAD_FORMAT;
                break;
            }
            DWORD written = 0;
            if (!WriteFile(target, buffer.data(), static_cast<DWORD>(n), &written, nullptr) || written != n) {
                // A short write may come without an error code; the fallback keeps error from
                // staying ERROR_SUCCESS, which would report a cut-off copy as complete.
                error = GetLastError() != ERROR_SUCCESS ? GetLastError() : ERROR_DISK_FULL;
                break;
            }
            offset += n;
            length -= n;
        }
    } catch (const std::bad_alloc&) {
        error = ERROR_NOT_ENOUGH_MEMORY;
    }
    // Closed before the deletion below, since the file was opened without sharing. The error waits
    // in a local variable because these calls may change the last error.
    CloseHandle(target);
    ::close(source);
    if (error != ERROR_SUCCESS) {
        // A cut-off copy must not pass for the resource.
        DeleteFileA(windowsPath);
        SetLastError(error);
        return FALSE;
    }
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL ResourceMatchesFile(HMODULE module, HRSRC resource, HANDLE file) {
    std::uint64_t offset = 0, length = 0;
    const int source = OpenResourceData(module, resource, &offset, &length);
    if (source < 0) return FALSE;
    DWORD error = ERROR_SUCCESS;
    std::int64_t size = 0;
    if (!SetFilePointerEx(file, 0, nullptr, FILE_BEGIN) || !GetFileSizeEx(file, &size)) {
        error = GetLastError();
    } else if (static_cast<std::uint64_t>(size) != length) {
        error = ERROR_INVALID_DATA;
    } else {
        std::vector<BYTE> expected(static_cast<std::size_t>(length < kCopyChunk ? length : kCopyChunk));
        std::vector<BYTE> found(expected.size());
        while (length > 0 && error == ERROR_SUCCESS) {
            const std::size_t n = static_cast<std::size_t>(length < kCopyChunk ? length : kCopyChunk);
            DWORD read = 0;
            if (!ReadAt(source, offset, expected.data(), n)) error = ERROR_BAD_FORMAT;
            else if (!ReadFile(file, found.data(), static_cast<DWORD>(n), &read, nullptr)) error = GetLastError();
            else if (read != n || std::memcmp(expected.data(), found.data(), n) != 0) error = ERROR_INVALID_DATA;
            offset += n;
            length -= n;
        }
    }
    ::close(source);
    SetLastError(error);
    return error == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace win
