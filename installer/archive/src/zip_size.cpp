#include "archive/zip_size.h"

#include <zip.h>

#include <cstring>
#include <memory>
#include <optional>

#include "archive/archive_error.h"
#include "archive/entry_names.h"
#include "host_files.h"
#include "platform/paths.h"

namespace archive {

namespace {

std::unique_ptr<zip_t, decltype(&zip_discard)> OpenForReading(const std::string& archivePath) {
    const std::optional<std::string> host = win::paths::ToHost(archivePath);
    if (!host) throw ArchiveError("the archive path is not usable: " + archivePath);
    int code = 0;
    std::unique_ptr<zip_t, decltype(&zip_discard)> za(zip_open(detail::ZipLibraryName(*host).c_str(), ZIP_RDONLY, &code),
                                                      &zip_discard);
    if (!za) throw ArchiveError("cannot open the archive " + archivePath);
    return za;
}

}  // namespace

std::uint64_t UnpackedSize(const std::string& archivePath) {
    const auto za = OpenForReading(archivePath);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    std::uint64_t size = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(za.get(), static_cast<zip_uint64_t>(i), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            throw ArchiveError("cannot read the directory of the archive " + archivePath);
        size += stat.size;
    }
    return size;
}

std::vector<std::string> EntryNames(const std::string& archivePath) {
    const auto za = OpenForReading(archivePath);
    const zip_int64_t count = zip_get_num_entries(za.get(), 0);
    std::vector<std::string> names;
    for (zip_int64_t i = 0; i < count; ++i) {
        const zip_uint64_t index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(za.get(), index, ZIP_FL_ENC_RAW);
        if (raw == nullptr) throw ArchiveError("cannot read the directory of the archive " + archivePath);
        const char* strict = zip_get_name(za.get(), index, ZIP_FL_ENC_STRICT);
        names.push_back(DecodeEntryName(raw, strict != nullptr && std::strcmp(raw, strict) == 0));
    }
    return names;
}

}  // namespace archive
