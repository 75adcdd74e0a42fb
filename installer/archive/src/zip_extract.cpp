#include "archive/zip_extract.h"

#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>

#include "archive/archive_error.h"
#include "archive/entry_names.h"
#include "contained_folder.h"
#include "dos_time.h"
#include "entry_decoder.h"
#include "host_files.h"
#include "percent_counter.h"
#include "platform/files.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace archive {

namespace {

using detail::ContainedFolder;
using detail::DecodedItem;
using detail::EntryDecoders;
using detail::PendingFile;
using detail::Reach;

// The directory bit of the DOS attributes, which sit in the low byte of the external attributes.
constexpr std::uint32_t kDosDirectory = 0x10;
// The file type bits of a Unix mode as archives made on Unix store it (the high 16 bits of the
// external attributes), whatever system reads them.
constexpr std::uint32_t kUnixTypeMask = 0170000;
// A link with mode 0120777 gives this value under the mask, and a folder with mode 0040755 gives
// the next one.
constexpr std::uint32_t kUnixLink = 0120000;
constexpr std::uint32_t kUnixDirectory = 0040000;

// An empty refusal means the entry may be extracted, and then path is set. The position has a
// meaning only for files that are not refused; elsewhere it stays 0, which is also the first
// file's position.
struct PlannedEntry {
    int index = 0;
    std::string name;
    std::optional<EntryPath> path;
    std::string refusal;
    bool isDirectory = false;
    std::uint64_t size = 0;
    std::time_t modified = 0;
    std::size_t position = 0;  // among the files handed to the decoders
};

// The archive is only read, so it is discarded rather than closed: there are no changes to write
// back.
struct ZipDiscard {
    void operator()(zip_t* za) const { zip_discard(za); }
};

// Walks by characters because the last byte of a GBK character can equal a backslash without being
// a separator. "C:\out" gains one, "C:\out/" stays as it is.
std::string WithTrailingBackslash(const std::string& path) {
    bool ends = false;
    for (std::size_t i = 0; i < path.size();) {
        std::size_t len = win::text::CharLength(path, i);
        ends = len == 1 && (path[i] == '\\' || path[i] == '/');
        i += len;
    }
    return ends ? path : path + "\\";
}

std::string Join(const std::vector<std::string>& parts, char separator) {
    std::string out;
    for (const std::string& p : parts) {
        if (!out.empty()) out += separator;
        out += p;
    }
    return out;
}

int DefaultThreads(int requested) {
    if (requested > 0) return requested;
    // The library may answer 0 when it does not know; the clamp makes that 1, and turns 16 into 4.
    unsigned n = std::thread::hardware_concurrency();
    return static_cast<int>(std::clamp(n, 1u, 4u));
}

std::vector<PlannedEntry> PlanEntries(zip_t* za, std::vector<detail::DecodeTask>* files) {
    zip_int64_t count = zip_get_num_entries(za, 0);
    std::vector<PlannedEntry> plan;
    plan.reserve(static_cast<std::size_t>(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_uint64_t index = static_cast<zip_uint64_t>(i);
        PlannedEntry e;
        e.index = static_cast<int>(i);
        const char* raw = zip_get_name(za, index, ZIP_FL_ENC_RAW);
        const char* strict = zip_get_name(za, index, ZIP_FL_ENC_STRICT);
        // The strict form converts a name without the UTF-8 flag from code page 437, so byte 0x81
        // comes back as C3 BC. A name that is unchanged is therefore flagged, or plain ASCII,
        // where the difference does not matter.
        bool utf8Flag = raw != nullptr && strict != nullptr && std::strcmp(raw, strict) == 0;
        e.name = raw ? DecodeEntryName(raw, utf8Flag) : std::string();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, index, 0, &st) == 0) {
            // libzip marks which fields it could fill; an unmarked one keeps its zero from
            // PlannedEntry.
            if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
            if (st.valid & ZIP_STAT_MTIME) e.modified = st.mtime;
        }
        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(za, index, 0, &opsys, &attributes);
        e.path = SafeEntryPath(e.name);
        // The first reason that applies is kept. A missing name is tested first because it was
        // replaced by an empty string above.
        if (raw == nullptr) {
            e.refusal = "the entry has no readable name";
        } else if (!e.path) {
            e.refusal = "the entry's path leads outside the destination folder";
        } else if (opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixLink) {
            e.refusal = "the entry is a symbolic link";
        }
        if (e.path) {
            // An entry marked as a folder by its attributes but carrying data is still treated as
            // a file, unless its path itself says folder.
            bool dosDirectory = opsys != ZIP_OPSYS_UNIX && (attributes & kDosDirectory) != 0 && e.size == 0;
            bool unixDirectory = opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & kUnixTypeMask) == kUnixDirectory && e.size == 0;
            e.isDirectory = e.path->isDirectory || dosDirectory || unixDirectory;
        }
        if (e.refusal.empty() && !e.isDirectory) {
            // Taken before the push, so it equals the index the new task gets in the list.
            e.position = files->size();
            // The time conversion stays on this thread: the C library's time zone state is shared.
            files->push_back({index, static_cast<std::uint8_t>(detail::ToDosDateTime(e.modified).time >> 8),
                              (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : UINT64_MAX});
        }
        plan.push_back(std::move(e));
    }
    return plan;
}

}  // namespace

ExtractSummary ExtractArchive(const std::string& archivePath, const std::string& destFolder,
                              const ExtractOptions& options) {
    std::optional<std::string> hostArchive = win::paths::ToHost(archivePath);
    if (!hostArchive) throw ArchiveError("the archive path is not usable: " + archivePath);
    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> za(zip_open(detail::ZipLibraryName(*hostArchive).c_str(), ZIP_RDONLY, &code));
    if (!za) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string text = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw ArchiveError("cannot open the archive " + archivePath + ": " + text);
    }
    std::vector<detail::DecodeTask> files;
    std::vector<PlannedEntry> plan = PlanEntries(za.get(), &files);
    za.reset();

    std::uint64_t total = 0;
    for (const PlannedEntry& e : plan) total += e.size;
    detail::PercentCounter progress(options.onPercent, total);

    if (!win::ForceDirectories(destFolder)) throw ArchiveError("cannot create the destination folder " + destFolder);
    std::optional<std::string> hostDest = win::paths::ToHost(destFolder);
    if (!hostDest) throw ArchiveError("the destination folder is not usable: " + destFolder);
    ContainedFolder root(*hostDest);
    const std::string hostPrefix = detail::HostFolderPrefix(*hostDest);
    const std::string destPrefix = WithTrailingBackslash(destFolder);

    EntryDecoders decoders(*hostArchive, options.password, files, DefaultThreads(options.decodeThreads));
    ExtractSummary summary;

    for (const PlannedEntry& e : plan) {
        const bool isFile = e.refusal.empty() && !e.isDirectory;
        auto passOver = [&](std::vector<PassedOver>& list, std::string reason) {
            if (isFile) decoders.Drop(e.position);
            list.push_back({e.index, e.name, std::move(reason)});
            progress.Add(e.size);
        };
        if (!e.refusal.empty()) {
            summary.refused.push_back({e.index, e.name, e.refusal});
            progress.Add(e.size);
            continue;
        }

        EntryStart start;
        start.index = e.index;
        start.name = e.name;
        start.destination = destPrefix + Join(e.path->components, '\\');
        start.isDirectory = e.isDirectory;
        start.size = e.size;
        bool skip = false;
        if (options.onStartEntry) options.onStartEntry(start, skip);
        if (skip) {
            if (isFile) decoders.Drop(e.position);
            ++summary.skipped;
            progress.Add(e.size);
            continue;
        }

        std::optional<std::string> hostTarget = win::paths::ToHost(start.destination);
        if (!hostTarget) {
            passOver(summary.refused, "the entry's name cannot be used for a file here");
            continue;
        }
        if (hostTarget->compare(0, hostPrefix.size(), hostPrefix) != 0 || hostTarget->size() == hostPrefix.size()) {
            passOver(summary.refused, "the entry's path leads outside the destination folder");
            continue;
        }
        std::vector<std::string> parts = detail::SplitHostPath(hostTarget->substr(hostPrefix.size()));
        std::string last;
        if (isFile) {
            last = parts.back();
            parts.pop_back();
        }
        detail::OpenedFolder folder;
        std::string message;
        Reach reach = root.OpenFolder(parts, &folder, &message);
        if (reach == Reach::Refused) {
            passOver(summary.refused, message);
            continue;
        }
        if (reach == Reach::Failed) throw ArchiveError(message);
        if (!isFile) {
            ++summary.written;
            progress.Add(e.size);
            continue;
        }

        PendingFile pending(std::move(folder), last);
        std::uint64_t entryDone = 0;
        for (;;) {
            DecodedItem item = decoders.Next(e.position);
            if (item.end) {
                if (item.ok) {
                    pending.Commit(e.modified, "replace " + start.destination, options.onRetry);
                    ++summary.written;
                } else {
                    summary.failed.push_back({e.index, e.name, item.error});
                }
                if (entryDone < e.size) progress.Add(e.size - entryDone);
                break;
            }
            pending.Write(item.chunk.data.get(), item.chunk.size);
            entryDone += item.chunk.size;
            progress.Add(item.chunk.size);
            decoders.Recycle(e.position, std::move(item.chunk));
        }
    }
    progress.Finish();
    return summary;
}

}  // namespace archive
