/*
 * Finds, reads and writes resource records, kept in a file of their own or appended to an
 * executable and closed by a trailer. Reading takes two steps: LocateSection works out which
 * layout a file has, and ReadSection walks the records at that location into entries that hold
 * file offsets instead of data. Writing copies the executable without its old section to a
 * temporary file, adds the new records and trailer, and then replaces the executable, so attaching
 * replaces earlier resources and does not add to them. Windows images go to the pe functions for
 * both reading and writing.
 */
#include "platform/resource_section.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "byte_order.h"
#include "file_replace.h"
#include "read_at.h"
#include "pe_image.h"
#include "platform/gbk.h"

namespace win::res {

namespace {

using detail::Dword;
using detail::PutDword;
using detail::PutQword;
using detail::PutWord;
using detail::Qword;
using detail::ReadAt;
using detail::Word;

// Headers are small; a longer one is not a header but damage.
constexpr std::uint32_t kMaxHeaderSize = 4096;
constexpr std::size_t kCopyChunk = 1 << 20;

// Rounds up to a multiple of four: 5 gives 8, and 8 stays 8. The 64-bit type matters for record
// sizes near the 32-bit limit, where 0xFFFFFFFF must become 0x100000000 and not 0.
std::uint64_t Align4(std::uint64_t n) { return (n + 3) & ~std::uint64_t{3}; }

// An ordinal is the marker 0xFFFF and the number, four bytes in all. A name is its UTF-16 units
// and a zero, so "AB" takes six. ParseId reads the same form back.
void PutId(std::string& out, const ResourceId& id) {
    if (id.IsOrdinal()) {
        PutWord(out, 0xFFFF);
        PutWord(out, id.ordinal);
        return;
    }
    for (char16_t c : id.name) PutWord(out, static_cast<WORD>(c));
    PutWord(out, 0);
}


// write may take fewer bytes than asked or be interrupted by a signal, so it is repeated for the
// rest. A result of 0 counts as failure, or the loop might not end.
bool WriteAll(int fd, const void* buffer, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(buffer);
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

// Parses a type or name inside a header; advances *pos. False when it runs past `end`.
bool ParseId(const unsigned char* header, std::size_t end, std::size_t* pos, ResourceId* id) {
    if (*pos + 2 > end) return false;
    if (Word(header + *pos) == 0xFFFF) {
        if (*pos + 4 > end) return false;
        *id = ResourceId::Ordinal(Word(header + *pos + 2));
        *pos += 4;
        return true;
    }
    std::u16string name;
    while (true) {
        // Tested before each unit, so a name without its closing zero fails at the end of the
        // header and is not read beyond it.
        if (*pos + 2 > end) return false;
        char16_t c = static_cast<char16_t>(Word(header + *pos));
        *pos += 2;
        if (c == 0) break;
        name.push_back(c);
    }
    // A lone zero is an empty name and counts as damage; FromText refuses empty names too.
    if (name.empty()) return false;
    id->ordinal = 0;
    id->name = std::move(name);
    return true;
}

// The record that opens a section: no data, a header of 0x20 bytes, type and name both ordinal 0,
// and zeros after that. Array elements not listed are zero. Rewrite emits the same bytes through
// RecordHeader.
bool IsNullRecord(const unsigned char* r) {
    static const unsigned char kNull[kNullRecordSize] = {0, 0, 0, 0, 0x20, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0};
    return std::memcmp(r, kNull, kNullRecordSize) == 0;
}


}  // namespace

std::optional<ResourceId> ResourceId::FromText(const std::string& gbk) {
    if (gbk.empty()) return std::nullopt;
    if (gbk[0] == '#') {
        // Allows one to five digits, so value stays at 99999 or below and cannot overflow. "#10"
        // gives 10, "#" alone is refused here, and "#65536" is refused by the range test below.
        if (gbk.size() < 2 || gbk.size() > 6) return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = 1; i < gbk.size(); ++i) {
            if (gbk[i] < '0' || gbk[i] > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(gbk[i] - '0');
        }
        if (value > 0xFFFF) return std::nullopt;
        return Ordinal(static_cast<WORD>(value));
    }
    ResourceId id;
    id.name = text::GbkToUtf16(text::UpperAscii(gbk));
    // A zero inside the name would end it early in the stored record.
    if (id.name.empty() || id.name.find(u'\0') != std::u16string::npos) return std::nullopt;
    return id;
}

// An ordinal and a name are different even when they look alike: 10 does not match the name "10".
// Names ignore case for the letters a to z; other characters must be equal.
bool SameId(const ResourceId& a, const ResourceId& b) {
    if (a.IsOrdinal() || b.IsOrdinal()) return a.IsOrdinal() && b.IsOrdinal() && a.ordinal == b.ordinal;
    if (a.name.size() != b.name.size()) return false;
    for (std::size_t i = 0; i < a.name.size(); ++i) {
        char16_t x = a.name[i], y = b.name[i];
        if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - u'a' + u'A');
        if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - u'a' + u'A');
        if (x != y) return false;
    }
    return true;
}

SectionStatus LocateSection(int fd, std::uint64_t fileSize, SectionLocation* location) {
    // An image is passed on whole: the size is that of the file, and the image flag sends
    // ReadSection to the pe reader.
    if (pe::IsImage(fd, fileSize)) {
        *location = SectionLocation{0, fileSize, false, true};
        return SectionStatus::kFound;
    }
    // A file that begins with the null record is a resource file by itself, with no trailer to
    // look for.
    unsigned char head[kNullRecordSize];
    if (fileSize >= kNullRecordSize && ReadAt(fd, 0, head, sizeof head) && IsNullRecord(head)) {
        *location = SectionLocation{0, fileSize, false};
        return SectionStatus::kFound;
    }
    if (fileSize < kTrailerSize) return SectionStatus::kNone;
    unsigned char trailer[kTrailerSize];
    if (!ReadAt(fd, fileSize - kTrailerSize, trailer, sizeof trailer)) return SectionStatus::kNone;
    // Without the magic the last bytes are ordinary file content, so there is no section. Damage
    // is reported once the magic has matched.
    if (std::memcmp(trailer + 16, kTrailerMagic, sizeof kTrailerMagic) != 0) return SectionStatus::kNone;
    std::uint64_t offset = Qword(trailer);
    std::uint64_t size = Qword(trailer + 8);
    // With 1000 bytes before the trailer and an offset of 600, the size must be 400. An offset of
    // 1001 fails the first test, so the subtraction in the second cannot wrap.
    std::uint64_t before = fileSize - kTrailerSize;
    // The section must fill exactly the bytes before the trailer; checked without overflow.
    if (offset > before || size != before - offset || size < kNullRecordSize) return SectionStatus::kDamaged;
    *location = SectionLocation{offset, size, true};
    return SectionStatus::kFound;
}

// Gives nothing as soon as one record is malformed, not the entries read so far. A section with
// just the null record gives an empty list.
std::optional<std::vector<ResourceEntry>> ReadSection(int fd, const SectionLocation& location) {
    if (location.image) return pe::ReadImageResources(fd, location.size);
    const std::uint64_t begin = location.offset;
    const std::uint64_t end = location.offset + location.size;
    unsigned char first[kNullRecordSize];
    if (location.size < kNullRecordSize || !ReadAt(fd, begin, first, sizeof first) || !IsNullRecord(first))
        return std::nullopt;

    std::vector<ResourceEntry> entries;
    std::vector<unsigned char> header;
    std::uint64_t pos = begin + kNullRecordSize;
    while (pos < end) {
        // pos stays at or below end throughout, so end - pos cannot wrap. The eight bytes are the
        // two size fields.
        if (end - pos < 8) return std::nullopt;
        unsigned char sizes[8];
        if (!ReadAt(fd, pos, sizes, sizeof sizes)) return std::nullopt;
        const DWORD dataSize = Dword(sizes);
        const DWORD headerSize = Dword(sizes + 4);
        // Checked before the header buffer is sized from it. The smallest header has 8 bytes of
        // sizes, two ordinals of 4 and 16 bytes of fixed fields: 32.
        if (headerSize < kNullRecordSize || headerSize > kMaxHeaderSize || headerSize % 4 != 0) return std::nullopt;
        // The header is compared first so that the subtraction for the data cannot wrap.
        if (headerSize > end - pos || dataSize > end - pos - headerSize) return std::nullopt;
        header.resize(headerSize);
        if (!ReadAt(fd, pos, header.data(), headerSize)) return std::nullopt;

        ResourceEntry entry;
        std::size_t at = 8;
        if (!ParseId(header.data(), headerSize, &at, &entry.type)) return std::nullopt;
        if (!ParseId(header.data(), headerSize, &at, &entry.name)) return std::nullopt;
        at = static_cast<std::size_t>(Align4(at));
        // The fixed fields must end exactly at the header's end. An ordinal type and the name "AB"
        // reach 8 + 4 + 6 = 18, padded to 20, so the header must be 36 bytes long.
        if (at + 16 != headerSize) return std::nullopt;
        // The first four of the 16 fixed bytes are the data version, which is skipped.
        entry.memoryFlags = Word(header.data() + at + 4);
        entry.language = Word(header.data() + at + 6);
        // Counted from the start of the file, not of the section, so the data can be read later
        // without knowing the location.
        entry.dataOffset = pos + headerSize;
        entry.dataSize = dataSize;
        // Padding records (type 0) carry nothing to find.
        if (!(entry.type.IsOrdinal() && entry.type.ordinal == 0)) entries.push_back(std::move(entry));

        // A 36-byte header at 32 with 5 bytes of data puts the next record at 32 + 36 + 8 = 76. A
        // header has at least 32 bytes, so pos moves forward in each round and the loop ends.
        const std::uint64_t next = pos + headerSize + Align4(dataSize);
        // The last record's data may end the section without its padding.
        pos = next > end ? end : next;
    }
    return entries;
}

// Builds the header that ReadSection parses; the two must change together. The padding comes once,
// after both ids, and the stored header size does not include the data.
std::string RecordHeader(const ResourceId& type, const ResourceId& name, WORD language, WORD memoryFlags,
                         DWORD dataSize) {
    std::string ids;
    PutId(ids, type);
    PutId(ids, name);
    while ((8 + ids.size()) % 4 != 0) ids.push_back('\0');
    std::string out;
    PutDword(out, dataSize);
    PutDword(out, static_cast<DWORD>(8 + ids.size() + 16));
    out += ids;
    PutDword(out, 0);  // DataVersion
    PutWord(out, memoryFlags);
    PutWord(out, language);
    PutDword(out, 0);  // Version
    PutDword(out, 0);  // Characteristics
    return out;
}

namespace {

// The length of the executable without an appended section; nothing when it is damaged.
std::optional<std::uint64_t> BodyLength(int fd, std::uint64_t fileSize, std::string* error,
                                        const std::string& path) {
    SectionLocation location;
    switch (LocateSection(fd, fileSize, &location)) {
    case SectionStatus::kNone:
        // Nothing was appended, so the whole file is the body.
        return fileSize;
    case SectionStatus::kDamaged:
        *error = "the resource trailer of " + path + " is damaged";
        return std::nullopt;
    case SectionStatus::kFound:
        // A bare resource file starts at offset 0, so taking its offset as the body length would
        // keep nothing of the file.
        if (!location.trailer) {
            *error = path + " is a resource file, not an executable";
            return std::nullopt;
        }
        return location.offset;
    }
    return std::nullopt;
}

// Writes at the output's current position, so successive calls append. A length of zero succeeds
// without reading.
bool CopyRange(int from, std::uint64_t offset, std::uint64_t length, int to) {
    std::string buffer(kCopyChunk, '\0');
    while (length > 0) {
        std::size_t n = length < kCopyChunk ? static_cast<std::size_t>(length) : kCopyChunk;
        if (!ReadAt(from, offset, buffer.data(), n) || !WriteAll(to, buffer.data(), n)) return false;
        offset += n;
        length -= n;
    }
    return true;
}

// Streams one data file into the output; sets *size. False with a message on a read or
// write error, or when the file is larger than a record can describe.
bool CopyDataFile(const std::string& path, int to, DWORD* size, std::string* error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = ErrnoText("cannot open", path);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!ok) *error = path + " is not a regular file";
    // The record's size field has 32 bits, so 4,294,967,295 bytes is the most it can state.
    if (ok && static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFull) {
        ok = false;
        *error = path + " is too large for a resource";
    }
    if (ok) {
        *size = static_cast<DWORD>(st.st_size);
        // Copies the length measured above even if the file has grown since, so the recorded size
        // and the copied bytes agree.
        ok = CopyRange(fd, 0, static_cast<std::uint64_t>(st.st_size), to);
        if (!ok) *error = ErrnoText("cannot copy", path);
    }
    ::close(fd);
    return ok;
}

// Writes the body of the executable and, unless `resources` is null, a new section into a
// temporary file beside it, then puts the temporary file in its place. The executable stays
// as it was when anything fails.
bool Rewrite(const std::string& exe, const std::vector<NewResource>* resources, std::string* error) {
    int in = ::open(exe.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        *error = ErrnoText("cannot open", exe);
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = exe + " is not a regular file";
        ::close(in);
        return false;
    }
    std::optional<std::uint64_t> body = BodyLength(in, static_cast<std::uint64_t>(st.st_size), error, exe);
    if (!body) {
        ::close(in);
        return false;
    }
    // Beside the executable, so that both are in the same directory for the replacement. mkstemp
    // writes the chosen name into this string, which later steps use.
    std::string temp = exe + ".attach-XXXXXX";
    int out = ::mkstemp(temp.data());
    if (out < 0) {
        *error = ErrnoText("cannot create a file beside", exe);
        ::close(in);
        return false;
    }
    // Failures from here on set ok and do not return: control has to reach ReplaceWithTemporary,
    // which takes over the descriptor, the temporary file's name and the outcome.
    bool ok = CopyRange(in, 0, *body, out);
    if (!ok) *error = ErrnoText("cannot copy", exe);
    ::close(in);

    // The output position, counted by hand. Size patches and the trailer rely on it, so bytes
    // written without emit must be added to it separately.
    std::uint64_t position = *body;
    auto emit = [&](const std::string& bytes) {
        if (ok && !WriteAll(out, bytes.data(), bytes.size())) {
            ok = false;
            *error = ErrnoText("cannot write", temp);
        }
        position += bytes.size();
    };
    if (ok && resources != nullptr) {
        const std::uint64_t sectionStart = position;
        // The null record comes first even when the list is empty; ReadSection and LocateSection
        // both require room for it.
        emit(RecordHeader(ResourceId::Ordinal(0), ResourceId::Ordinal(0), 0, 0, 0));
        for (const NewResource& r : *resources) {
            if (!ok) break;
            // The header's size field is patched once the data's length is known.
            const std::uint64_t headerAt = position;
            emit(RecordHeader(r.type, r.name, r.language, r.memoryFlags, 0));
            DWORD size = 0;
            if (!ok) break;
            if (!r.dataFile.empty()) {
                ok = CopyDataFile(r.dataFile, out, &size, error);
            } else if (r.bytes.size() > 0xFFFFFFFFull) {
                ok = false;
                *error = "a resource is too large";
            } else {
                size = static_cast<DWORD>(r.bytes.size());
                ok = WriteAll(out, r.bytes.data(), r.bytes.size());
                if (!ok) *error = ErrnoText("cannot write", temp);
            }
            if (!ok) break;
            // The data was written past emit, so its length is added here.
            position += size;
            std::string sizeField;
            PutDword(sizeField, size);
            // The data size is the header's first field. pwrite leaves the file position alone, so
            // later writes still go to the end.
            if (::pwrite(out, sizeField.data(), 4, static_cast<off_t>(headerAt)) != 4) {
                ok = false;
                *error = ErrnoText("cannot write", temp);
                break;
            }
            // Five bytes of data get three zeros and eight get none, which keeps the next header
            // where ReadSection looks for it.
            emit(std::string(static_cast<std::size_t>(Align4(size) - size), '\0'));
        }
        std::string trailer;
        // These two values must satisfy the check in LocateSection. For a body of 1000 bytes, the
        // null record and one record of 36 + 8 bytes, they are 1000 and 76.
        PutQword(trailer, sectionStart);
        PutQword(trailer, position - sectionStart);
        trailer.append(kTrailerMagic, sizeof kTrailerMagic);
        emit(trailer);
    }
    return ReplaceWithTemporary(out, st.st_mode, ok, temp, exe, error);
}

// A file that cannot be opened counts as no image; Rewrite then tries to open it and produces the
// error message.
bool IsWindowsImage(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    const bool image = ::fstat(fd, &st) == 0 && pe::IsImage(fd, static_cast<std::uint64_t>(st.st_size));
    ::close(fd);
    return image;
}

}  // namespace

bool AttachResources(const std::string& hostExecutable, const std::vector<NewResource>& resources,
                     std::string* error) {
    if (IsWindowsImage(hostExecutable)) return pe::RewriteImageResources(hostExecutable, &resources, error);
    return Rewrite(hostExecutable, &resources, error);
}

// The null list means no new section, as opposed to an empty list, which makes Rewrite append a
// section without resources.
bool StripResources(const std::string& hostExecutable, std::string* error) {
    if (IsWindowsImage(hostExecutable)) return pe::RewriteImageResources(hostExecutable, nullptr, error);
    return Rewrite(hostExecutable, nullptr, error);
}

}  // namespace win::res
