/*
 * Lists the resources of a Windows PE image and writes a copy of the image with other resources.
 * ReadHeaders checks the headers and collects the offsets that the rest relies on. For reading,
 * the section that holds the resource directory is loaded and TreeReader walks its three levels:
 * type, name, language. For writing, the layout is settled first; then the kept bytes go to a
 * temporary file, the headers are patched, the new section is appended and the checksum is
 * computed last, over the finished content.
 */
#include "pe_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>

#include "byte_order.h"
#include "file_replace.h"
#include "read_at.h"

namespace win::res::pe {

namespace {

using detail::Dword;
using detail::PutDword;
using detail::PutWord;
using detail::ReadAt;
using detail::Word;

constexpr std::uint32_t kSectionHeaderSize = 40;
constexpr std::uint32_t kResourceDirectory = 2;
constexpr std::uint32_t kCertificateDirectory = 4;  // a file offset and size, not an address
// Used in both halves of a directory entry: in the first it marks an offset to a name instead of
// an ordinal, in the second an offset to another table instead of a data entry.
constexpr DWORD kSubdirectory = 0x80000000u;
constexpr DWORD kSectionFlags = 0x40000040u;  // initialised data, readable
// Has to stay even: ImageChecksum pairs bytes within a chunk, and an odd size would split a word
// between two chunks.
constexpr std::size_t kCopyChunk = 1 << 20;
// Bounds the work and memory a damaged directory can cause.
constexpr std::size_t kMaxEntries = 1 << 16;

// The header fields needed for layout. The others are read again from the image when the section
// table is rewritten. The name fills 8 bytes and need not be terminated.
struct Section {
    char name[8];
    DWORD virtualSize = 0;
    DWORD virtualAddress = 0;
    DWORD rawSize = 0;
    DWORD rawOffset = 0;
};

// File positions are 64 bits wide, so sums with 32-bit values from the image cannot wrap.
struct Headers {
    std::uint64_t optionalOffset = 0;    // start of the optional header
    std::uint64_t sectionTable = 0;      // start of the section headers
    std::uint64_t directoryEntry = 0;    // file offset of data directory entry 2
    DWORD sectionAlignment = 0;
    DWORD fileAlignment = 0;
    DWORD sizeOfHeaders = 0;
    DWORD resourceRva = 0;
    DWORD resourceSize = 0;
    std::uint64_t certificateEntry = 0;  // file offset of data directory entry 4, 0 when absent
    DWORD certificateOffset = 0;         // the signature's file offset (not an address)
    DWORD certificateSize = 0;
    std::vector<Section> sections;
};

// With an alignment of 512, 513 becomes (513 + 511) / 512 * 512 = 1024 and 512 stays 512. The
// alignment need not be a power of two.
std::uint64_t AlignUp(std::uint64_t n, std::uint64_t alignment) {
    return alignment == 0 ? n : (n + alignment - 1) / alignment * alignment;
}

std::optional<Headers> ReadHeaders(int fd, std::uint64_t fileSize) {
    unsigned char dos[64];
    if (fileSize < sizeof dos || !ReadAt(fd, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') return std::nullopt;
    // The DOS header holds the position of the PE signature at 0x3C.
    const std::uint64_t pe = Dword(dos + 0x3C);
    unsigned char coff[24];
    if (pe + sizeof coff > fileSize || !ReadAt(fd, pe, coff, sizeof coff) || std::memcmp(coff, "PE\0\0", 4) != 0)
        return std::nullopt;
    Headers h;
    const WORD sectionCount = Word(coff + 6);
    const WORD optionalSize = Word(coff + 20);
    h.optionalOffset = pe + 24;
    // The section headers follow the optional header directly, whose size is given in the COFF
    // header and differs between images.
    h.sectionTable = h.optionalOffset + optionalSize;
    unsigned char optional[240] = {};
    // 96 bytes cover the fixed fields of the 32-bit form; 240 is the 64-bit form with all 16
    // directories, 112 + 16 * 8.
    if (optionalSize < 96 || optionalSize > sizeof optional || h.sectionTable > fileSize ||
        !ReadAt(fd, h.optionalOffset, optional, optionalSize))
        return std::nullopt;
    const WORD magic = Word(optional);
    // The directories begin at 112 in the 64-bit form (0x20B) and at 96 in the 32-bit form
    // (0x10B), and their count is in the four bytes before them. Any other magic is refused.
    const std::uint32_t directories = magic == 0x20B ? 112 : magic == 0x10B ? 96 : 0;
    if (directories == 0 || directories > optionalSize) return std::nullopt;
    const DWORD directoryCount = Dword(optional + directories - 4);
    // The resource entry is the third, so both the count and the header's size must reach past it:
    // 112 + 24 = 136 bytes in the 64-bit form. An image with a shorter table is refused.
    if (directoryCount <= kResourceDirectory || directories + 8 * (kResourceDirectory + 1) > optionalSize)
        return std::nullopt;
    // These three fields have the same offsets in both forms.
    h.sectionAlignment = Dword(optional + 32);
    h.fileAlignment = Dword(optional + 36);
    h.sizeOfHeaders = Dword(optional + 60);
    h.directoryEntry = h.optionalOffset + directories + 8 * kResourceDirectory;
    h.resourceRva = Dword(optional + directories + 8 * kResourceDirectory);
    h.resourceSize = Dword(optional + directories + 8 * kResourceDirectory + 4);
    // The signature entry is optional. When the table ends before it, certificateEntry stays 0 and
    // the rewrite leaves that place alone.
    if (directoryCount > kCertificateDirectory && directories + 8 * (kCertificateDirectory + 1) <= optionalSize) {
        h.certificateEntry = h.optionalOffset + directories + 8 * kCertificateDirectory;
        h.certificateOffset = Dword(optional + directories + 8 * kCertificateDirectory);
        h.certificateSize = Dword(optional + directories + 8 * kCertificateDirectory + 4);
    }
    // Every image that passes has usable alignments, so the layout code need not consider zero.
    if (h.fileAlignment == 0 || h.sectionAlignment == 0) return std::nullopt;
    if (h.sectionTable + std::uint64_t{sectionCount} * kSectionHeaderSize > fileSize) return std::nullopt;
    for (WORD i = 0; i < sectionCount; ++i) {
        unsigned char raw[kSectionHeaderSize];
        if (!ReadAt(fd, h.sectionTable + std::uint64_t{i} * kSectionHeaderSize, raw, sizeof raw)) return std::nullopt;
        Section s;
        std::memcpy(s.name, raw, 8);
        s.virtualSize = Dword(raw + 8);
        s.virtualAddress = Dword(raw + 12);
        s.rawSize = Dword(raw + 16);
        s.rawOffset = Dword(raw + 20);
        h.sections.push_back(s);
    }
    return h;
}

// The section holding the resource directory, or nullptr.
const Section* ResourceSection(const Headers& h) {
    // An address of 0 means that the image has no resources.
    if (h.resourceRva == 0) return nullptr;
    // Either size may be the larger one, as raw data is padded and memory can exceed the file. The
    // subtraction comes after the >= test, so it cannot wrap.
    for (const Section& s : h.sections)
        if (h.resourceRva >= s.virtualAddress && h.resourceRva - s.virtualAddress < std::max(s.virtualSize, s.rawSize))
            return &s;
    return nullptr;
}

// Walks the resource tree inside the bytes of its section.
class TreeReader {
public:
    // Keeps references, so the bytes and the section must outlive the reader. `root` is the
    // directory's offset within the section, and the offsets stored in the tree count from it.
    TreeReader(const std::string& bytes, const Section& section, DWORD root)
        : bytes_(bytes), section_(section), root_(root) {}

    // False means that the tree is malformed; `out` may then hold the entries found so far, and
    // the caller discards them.
    bool Read(std::vector<ResourceEntry>* out) {
        std::vector<ResourceId> path;
        return Directory(root_, 0, &path, out);
    }

private:
    bool Fits(std::uint64_t offset, std::uint64_t size) const {
        // Written as a subtraction so that no sum can overflow: in 100 bytes, offset 90 leaves 10,
        // and a size of 20 does not fit.
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    const unsigned char* At(std::uint64_t offset) const {
        return reinterpret_cast<const unsigned char*>(bytes_.data()) + offset;
    }

    // A name is a 16-bit length in characters followed by that many UTF-16 units, without a
    // terminator. An empty name is refused.
    bool Name(DWORD offset, ResourceId* id) const {
        const std::uint64_t at = root_ + std::uint64_t{offset};
        if (!Fits(at, 2)) return false;
        const WORD length = Word(At(at));
        if (length == 0 || !Fits(at + 2, std::uint64_t{length} * 2)) return false;
        id->ordinal = 0;
        id->name.clear();
        for (WORD i = 0; i < length; ++i) id->name.push_back(static_cast<char16_t>(Word(At(at + 2 + 2 * i))));
        return true;
    }

    // Reads one table and recurses for the tables below it. `path` holds the ids of the levels
    // above, so at level 2 it is the type followed by the name.
    bool Directory(std::uint64_t offset, int level, std::vector<ResourceId>* path, std::vector<ResourceEntry>* out) {
        // A table may be entered once. A tree that loops or shares tables fails here instead of
        // being walked again and again.
        if (level > 2 || !Fits(offset, 16) || !visited_.insert(offset).second) return false;
        // Named entries and ordinal entries are counted separately and stored one after the other.
        const std::size_t count = std::size_t{Word(At(offset + 12))} + Word(At(offset + 14));
        if (!Fits(offset + 16, count * 8) || out->size() + count > kMaxEntries) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const unsigned char* entry = At(offset + 16 + 8 * i);
            const DWORD nameField = Dword(entry);
            const DWORD target = Dword(entry + 4);
            ResourceId id;
            if (nameField & kSubdirectory) {
                if (!Name(nameField & ~kSubdirectory, &id)) return false;
            } else {
                id = ResourceId::Ordinal(static_cast<WORD>(nameField));
            }
            if (level < 2) {
                // Types and names must lead to another table; data is accepted at the language
                // level only.
                if (!(target & kSubdirectory)) return false;
                path->push_back(id);
                const bool ok = Directory(root_ + std::uint64_t{target & ~kSubdirectory}, level + 1, path, out);
                path->pop_back();
                if (!ok) return false;
                continue;
            }
            // A language leaf: its data entry gives the data's address and size.
            const std::uint64_t dataEntry = root_ + std::uint64_t{target};
            if ((target & kSubdirectory) || !id.IsOrdinal() || !Fits(dataEntry, 16)) return false;
            // The data entry stores an address, not a file offset. In a section at address 0x3000
            // with raw offset 0x1800, the address 0x3120 lies 0x120 into the section, at file
            // offset 0x1920.
            const DWORD rva = Dword(At(dataEntry));
            const DWORD size = Dword(At(dataEntry + 4));
            if (rva < section_.virtualAddress) return false;
            const std::uint64_t inSection = rva - section_.virtualAddress;
            // Measured against the raw size, since the data must be present in the file and not
            // just in memory.
            if (inSection > section_.rawSize || size > section_.rawSize - inSection) return false;
            ResourceEntry e;
            e.type = (*path)[0];
            e.name = (*path)[1];
            e.language = id.ordinal;
            e.memoryFlags = kFlagsDiscardable;
            e.dataOffset = section_.rawOffset + inSection;
            e.dataSize = size;
            out->push_back(std::move(e));
        }
        return true;
    }

    const std::string& bytes_;
    const Section& section_;
    std::uint64_t root_;
    // Offsets of the tables already entered, counted from the start of the section.
    std::set<std::uint64_t> visited_;
};

// Ordering of the directory entries that Windows' binary search expects: names first, in
// ascending order of their (upper-case) UTF-16 units, then ordinals ascending.
bool IdBefore(const ResourceId& a, const ResourceId& b) {
    if (a.IsOrdinal() != b.IsOrdinal()) return !a.IsOrdinal();
    if (a.IsOrdinal()) return a.ordinal < b.ordinal;
    // Units are compared as they are, without folding the case.
    return a.name < b.name;
}

struct IdLess {
    bool operator()(const ResourceId& a, const ResourceId& b) const { return IdBefore(a, b); }
};

// The directory part of the new section: tables, data entries and names. `dataOffsets` are
// offsets of each resource's data from the section's start; `rva` is the section's address.
std::string BuildDirectory(const std::vector<NewResource>& resources, const std::vector<DWORD>& sizes,
                           const std::vector<std::uint64_t>& dataOffsets, DWORD rva) {
    using LanguageMap = std::map<WORD, std::size_t>;  // language -> index of the resource
    using NameMap = std::map<ResourceId, LanguageMap, IdLess>;
    // The sorted maps group the resources and give the order the tables need in one step. If type,
    // name and language occur twice, the later resource takes the entry.
    std::map<ResourceId, NameMap, IdLess> tree;
    for (std::size_t i = 0; i < resources.size(); ++i)
        tree[resources[i].type][resources[i].name][resources[i].language] = i;

    // Sizes of the three levels of tables, then the data entries, then the names.
    auto tableSize = [](std::size_t entries) { return 16 + 8 * entries; };
    std::uint64_t nameDirs = 0, languageDirs = 0, leaves = 0;
    std::string names;
    // Offset of each name within the block of names; a name used several times is stored once.
    std::map<std::u16string, DWORD> nameOffsets;
    auto addName = [&](const ResourceId& id) {
        if (id.IsOrdinal() || nameOffsets.count(id.name)) return;
        nameOffsets[id.name] = static_cast<DWORD>(names.size());
        PutWord(names, static_cast<WORD>(id.name.size()));
        for (char16_t c : id.name) PutWord(names, static_cast<WORD>(c));
    };
    for (const auto& [type, byName] : tree) {
        addName(type);
        nameDirs += tableSize(byName.size());
        for (const auto& [name, byLanguage] : byName) {
            addName(name);
            languageDirs += tableSize(byLanguage.size());
            leaves += byLanguage.size();
        }
    }
    // One resource with ordinal ids shows the layout: the root table takes 0 to 24, the name table
    // starts at 24, the language table at 48, the data entry at 72, and the names would start at
    // 88.
    const std::uint64_t rootSize = tableSize(tree.size());
    const std::uint64_t nameDirsAt = rootSize;
    const std::uint64_t languageDirsAt = nameDirsAt + nameDirs;
    const std::uint64_t leavesAt = languageDirsAt + languageDirs;
    const std::uint64_t namesAt = leavesAt + leaves * 16;

    // The tables are filled in place afterwards, so the text needs its full size first. Names go
    // behind them, where their offsets were already fixed.
    std::string out(static_cast<std::size_t>(namesAt), '\0');
    out += names;
    auto put32 = [&](std::uint64_t at, DWORD v) {
        std::string b;
        PutDword(b, v);
        std::memcpy(out.data() + at, b.data(), 4);
    };
    // Writes the header alone; the entries are the caller's task. The map's order already puts
    // named children before ordinals, as the two counts imply.
    auto putTable = [&](std::uint64_t at, const auto& children) {
        WORD named = 0, ordinals = 0;
        for (const auto& child : children) (child.first.IsOrdinal() ? ordinals : named)++;
        std::string b;
        PutDword(b, 0);  // characteristics
        PutDword(b, 0);  // time stamp
        PutDword(b, 0);  // version
        PutWord(b, named);
        PutWord(b, ordinals);
        std::memcpy(out.data() + at, b.data(), b.size());
    };
    auto idField = [&](const ResourceId& id) {
        // Names are found by their offset from the start of the section, with the high bit set.
        // Each named id of the tree went through addName above.
        return id.IsOrdinal() ? DWORD{id.ordinal} : (kSubdirectory | static_cast<DWORD>(namesAt + nameOffsets[id.name]));
    };

    putTable(0, tree);
    // The three positions advance in the same order in which the sizes were added up, so each
    // table ends where the next begins.
    std::uint64_t nextNameDir = nameDirsAt, nextLanguageDir = languageDirsAt, nextLeaf = leavesAt;
    std::size_t typeIndex = 0;
    for (const auto& [type, byName] : tree) {
        const std::uint64_t typeEntry = 16 + 8 * typeIndex++;
        put32(typeEntry, idField(type));
        put32(typeEntry + 4, kSubdirectory | static_cast<DWORD>(nextNameDir));
        putTable(nextNameDir, byName);
        std::uint64_t nameEntry = nextNameDir + 16;
        nextNameDir += tableSize(byName.size());
        for (const auto& [name, byLanguage] : byName) {
            put32(nameEntry, idField(name));
            put32(nameEntry + 4, kSubdirectory | static_cast<DWORD>(nextLanguageDir));
            nameEntry += 8;
            // Language tables hold ordinals only.
            std::uint64_t languageEntry = nextLanguageDir + 16;
            std::string b;
            PutDword(b, 0);
            PutDword(b, 0);
            PutDword(b, 0);
            PutWord(b, 0);
            PutWord(b, static_cast<WORD>(byLanguage.size()));
            std::memcpy(out.data() + nextLanguageDir, b.data(), b.size());
            nextLanguageDir += tableSize(byLanguage.size());
            for (const auto& [language, index] : byLanguage) {
                put32(languageEntry, language);
                // No high bit here: this offset leads to a data entry and not to a table.
                put32(languageEntry + 4, static_cast<DWORD>(nextLeaf));
                languageEntry += 8;
                // Here an address is stored: a section at 0x5000 with data at offset 0x58 gives
                // 0x5058.
                put32(nextLeaf, rva + static_cast<DWORD>(dataOffsets[index]));
                put32(nextLeaf + 4, sizes[index]);
                put32(nextLeaf + 8, 0);  // code page
                put32(nextLeaf + 12, 0);
                nextLeaf += 16;
            }
        }
    }
    return out;
}

// write may take only part of the buffer or be interrupted by a signal, so it is repeated for the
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

// Reads at explicit offsets but writes at the current position of `to`, so the caller must have
// placed that descriptor. 2.5 MiB go over as chunks of 1, 1 and 0.5 MiB.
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

// The image checksum of the optional header: the file's 16-bit words summed with the carries
// folded back in, the checksum field itself counted as zero, plus the file's length.
bool ImageChecksum(int fd, std::uint64_t fileSize, std::uint64_t checksumOffset, DWORD* checksum) {
    std::uint64_t sum = 0;
    std::string buffer(kCopyChunk, '\0');
    for (std::uint64_t at = 0; at < fileSize;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, fileSize - at));
        if (!ReadAt(fd, at, buffer.data(), n)) return false;
        for (std::size_t i = 0; i < n; i += 2) {
            const std::uint64_t position = at + i;
            // Skips both words of the checksum field, so its old content does not affect the
            // result.
            if (position >= checksumOffset && position < checksumOffset + 4) continue;
            const unsigned low = static_cast<unsigned char>(buffer[i]);
            // Only the last byte of a file of odd length lacks a partner; it is paired with zero.
            const unsigned high = i + 1 < n ? static_cast<unsigned char>(buffer[i + 1]) : 0;
            sum += low | (high << 8);
            // Folds the carry at once: 0xFFFF + 2 = 0x10001 becomes 0x0001 + 1 = 0x0002.
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
        at += n;
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    *checksum = static_cast<DWORD>((sum & 0xFFFF) + fileSize);
    return true;
}

}  // namespace

bool IsImage(int fd, std::uint64_t fileSize) { return ReadHeaders(fd, fileSize).has_value(); }

// Tells two cases apart: nullopt for a file that is no usable image or has a damaged tree, and an
// empty list for an image without resources.
std::optional<std::vector<ResourceEntry>> ReadImageResources(int fd, std::uint64_t fileSize) {
    std::optional<Headers> h = ReadHeaders(fd, fileSize);
    if (!h) return std::nullopt;
    std::vector<ResourceEntry> entries;
    if (h->resourceRva == 0) return entries;
    const Section* section = ResourceSection(*h);
    // The section must lie wholly inside the file before a buffer of its size is allocated.
    if (section == nullptr || std::uint64_t{section->rawOffset} + section->rawSize > fileSize) return std::nullopt;
    std::string bytes(section->rawSize, '\0');
    if (!ReadAt(fd, section->rawOffset, bytes.data(), bytes.size())) return std::nullopt;
    TreeReader reader(bytes, *section, h->resourceRva - section->virtualAddress);
    if (!reader.Read(&entries)) return std::nullopt;
    return entries;
}

// Replaces all resources of the image; a null or empty list removes them. The image is opened for
// reading only, and the new content is built in a temporary file. On failure the result is false
// and `error` says why.
bool RewriteImageResources(const std::string& image, const std::vector<NewResource>* resources, std::string* error) {
    const int in = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    // The comma form, used for the early returns below, stores the message and then returns false.
    if (in < 0) return *error = ErrnoText("cannot open", image), false;
    // Closes the input on each return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeIn{in};
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) return *error = image + " is not a regular file", false;
    const std::uint64_t fileSize = static_cast<std::uint64_t>(st.st_size);
    std::optional<Headers> h = ReadHeaders(in, fileSize);
    if (!h) return *error = image + " is not a Windows executable", false;

    // A signature (it follows every section) would no longer match the image, and a stale
    // entry would make Windows read the new bytes as one: it goes, entry and bytes.
    std::uint64_t imageBytes = fileSize;
    if (h->certificateSize != 0) {
        // The file is cut at the start of the signature, so no section may have data beyond that
        // point.
        for (const Section& s : h->sections)
            if (std::uint64_t{s.rawOffset} + s.rawSize > h->certificateOffset && s.rawSize > 0)
                return *error = image + " has a signature that is not at its end", false;
        if (std::uint64_t{h->certificateOffset} + h->certificateSize > fileSize)
            return *error = image + " has a signature that is cut off", false;
        imageBytes = h->certificateOffset;
    }
    // An earlier resource section that ends the image and the file is cut off.
    std::vector<Section> sections = h->sections;
    // The number of leading bytes taken over unchanged; the new section goes after them.
    std::uint64_t body = imageBytes;
    const Section* old = ResourceSection(*h);
    // The old section can go only if it is the last in the table and nothing follows its data:
    // with raw offset 0x1800, raw size 0x400 and an image of 0x1C00 bytes, the body shrinks to
    // 0x1800. Otherwise it stays in place, and the directory entry simply stops pointing to it.
    if (old != nullptr && &*old == &h->sections.back() && std::uint64_t{old->rawOffset} + old->rawSize >= imageBytes) {
        body = old->rawOffset;
        sections.pop_back();
    }
    // imageEnd becomes the highest address in use, where a new section may start. firstRaw becomes
    // the lowest file offset of section data, the limit up to which the section table can grow.
    std::uint64_t imageEnd = 0;
    std::uint64_t firstRaw = h->sizeOfHeaders;
    for (const Section& s : sections) {
        imageEnd = std::max<std::uint64_t>(imageEnd, std::uint64_t{s.virtualAddress} + std::max(s.virtualSize, s.rawSize));
        if (s.rawSize > 0) firstRaw = std::min<std::uint64_t>(firstRaw, s.rawOffset);
    }
    const bool adding = resources != nullptr && !resources->empty();
    const std::size_t sectionCount = sections.size() + (adding ? 1 : 0);
    // A table at 0x188 with five sections ends at 0x188 + 200 = 0x250, which fits when the first
    // data is at 0x400.
    if (h->sectionTable + sectionCount * kSectionHeaderSize > firstRaw)
        return *error = image + " has no room in its headers for a resource section", false;

    // The data's sizes decide the layout before anything is written.
    std::vector<DWORD> sizes;
    if (adding) {
        for (const NewResource& r : *resources) {
            std::uint64_t size = r.bytes.size();
            if (!r.dataFile.empty()) {
                struct stat ds {};
                if (::stat(r.dataFile.c_str(), &ds) != 0 || !S_ISREG(ds.st_mode))
                    return *error = r.dataFile + " is not a regular file", false;
                // For a resource kept in a file, the size seen here fixes the layout, and later
                // exactly that many bytes are copied.
                size = static_cast<std::uint64_t>(ds.st_size);
            }
            if (size > 0x7FFFFFFFull) return *error = "a resource is too large for an image", false;
            sizes.push_back(static_cast<DWORD>(size));
        }
    }
    Section added{};
    std::string directory;
    std::vector<std::uint64_t> dataOffsets;
    std::uint64_t sectionSize = 0;
    if (adding) {
        std::memcpy(added.name, ".rsrc\0\0\0", 8);
        // Address and file offset are aligned separately: an image end of 0x5234 gives 0x6000 with
        // an alignment of 0x1000, and a body of 0x1810 bytes gives 0x1A00 with one of 0x200.
        added.virtualAddress = static_cast<DWORD>(AlignUp(imageEnd, h->sectionAlignment));
        added.rawOffset = static_cast<DWORD>(AlignUp(body, h->fileAlignment));
        // The directory's size does not depend on the data offsets: build it once to measure.
        dataOffsets.assign(resources->size(), 0);
        const std::uint64_t directorySize = BuildDirectory(*resources, sizes, dataOffsets, 0).size();
        // Each resource starts on a multiple of 8. After a directory of 112 bytes, data of 5 and 3
        // bytes goes to 112 and 120, and the section is 128 bytes long.
        std::uint64_t at = AlignUp(directorySize, 8);
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            dataOffsets[i] = at;
            at = AlignUp(at + sizes[i], 8);
        }
        sectionSize = at;
        // Addresses and file offsets are 32-bit fields in the image, so the casts below need this
        // limit.
        if (std::uint64_t{added.virtualAddress} + sectionSize > 0xFFFFFFFFull || added.rawOffset + sectionSize > 0xFFFFFFFFull)
            return *error = "the resources are too large for an image", false;
        // The second pass has the same size as the first and now carries the real addresses.
        directory = BuildDirectory(*resources, sizes, dataOffsets, added.virtualAddress);
        // The size in memory is exact, while the size in the file is padded: 128 bytes take 512 in
        // a file aligned to 512.
        added.virtualSize = static_cast<DWORD>(sectionSize);
        added.rawSize = static_cast<DWORD>(AlignUp(sectionSize, h->fileAlignment));
        sections.push_back(added);
    }

    std::string temp = image + ".attach-XXXXXX";
    // mkstemp writes the name it chose into `temp`, and the descriptor it returns is open for
    // reading too, which the checksum needs.
    const int out = ::mkstemp(temp.data());
    if (out < 0) return *error = ErrnoText("cannot create a file beside", image), false;
    // From here on an error clears `ok` instead of returning, so that control reaches
    // ReplaceWithTemporary with the descriptor and the temporary name.
    bool ok = CopyRange(in, 0, body, out);
    if (!ok) *error = ErrnoText("cannot copy", image);

    // pwrite leaves the file position alone, so patches do not disturb the sequential writing of
    // the section. After an earlier failure it does nothing, which keeps the first message.
    auto patch = [&](std::uint64_t at, const std::string& bytes) {
        if (ok && ::pwrite(out, bytes.data(), bytes.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(bytes.size())) {
            ok = false;
            *error = ErrnoText("cannot write", temp);
        }
    };
    // Headers: section count, image size, data directories (the checksum comes last).
    std::string b;
    PutWord(b, static_cast<WORD>(sections.size()));
    // The signature starts 24 bytes before the optional header, and the section count is 6 bytes
    // after that start.
    patch(h->optionalOffset - 24 + 6, b);
    std::uint64_t newImageEnd = imageEnd;
    if (adding) newImageEnd = std::uint64_t{added.virtualAddress} + sectionSize;
    b.clear();
    // The image size at offset 56 must be a multiple of the section alignment.
    PutDword(b, static_cast<DWORD>(AlignUp(newImageEnd, h->sectionAlignment)));
    patch(h->optionalOffset + 56, b);
    if (h->certificateEntry != 0) patch(h->certificateEntry, std::string(8, '\0'));
    b.clear();
    // Address and size are both 0 when no resources remain, which ReadImageResources reports as an
    // empty list.
    PutDword(b, adding ? added.virtualAddress : 0);
    PutDword(b, adding ? static_cast<DWORD>(sectionSize) : 0);
    patch(h->directoryEntry, b);
    // A replaced section leaves the count unchanged but still needs a new header, hence the test
    // of `adding`.
    if (sections.size() < h->sections.size() || adding) {
        // The table from the first changed header on, and zeros where a header went away.
        std::string table;
        for (std::size_t i = 0; i < std::max(sections.size(), h->sections.size()); ++i) {
            // If the last of five sections went away and none was added, the fifth header becomes
            // 40 zero bytes.
            if (i >= sections.size()) {
                table.append(kSectionHeaderSize, '\0');
                continue;
            }
            const Section& s = sections[i];
            std::string header(s.name, 8);
            PutDword(header, s.virtualSize);
            PutDword(header, s.virtualAddress);
            PutDword(header, s.rawSize);
            PutDword(header, s.rawOffset);
            header.append(12, '\0');  // relocations and line numbers
            if (adding && i + 1 == sections.size()) {
                PutDword(header, kSectionFlags);
            } else {
                unsigned char raw[4];
                // Only the last section can have been removed, so a kept section has the same
                // index in the original table and its flags, at offset 36, can be read from there.
                if (!ReadAt(in, h->sectionTable + i * kSectionHeaderSize + 36, raw, 4)) ok = false;
                header.append(reinterpret_cast<const char*>(raw), 4);
                // Keep the original relocation and line-number fields.
                unsigned char middle[12];
                if (!ReadAt(in, h->sectionTable + i * kSectionHeaderSize + 24, middle, 12)) ok = false;
                header.replace(24, 12, reinterpret_cast<const char*>(middle), 12);
            }
            table += header;
        }
        patch(h->sectionTable, table);
    }

    if (ok && adding) {
        // Mirrors the file position, because padTo works out its zeros from it. Everything that
        // writes to `out` here must advance it.
        std::uint64_t position = body;
        auto emit = [&](const char* data, std::size_t n) {
            if (ok && !WriteAll(out, data, n)) {
                ok = false;
                *error = ErrnoText("cannot write", temp);
            }
            position += n;
        };
        // The target may not lie before `position`, as the difference is unsigned; the ascending
        // offsets of the layout ensure that.
        auto padTo = [&](std::uint64_t target) {
            const std::string zeros(static_cast<std::size_t>(target - position), '\0');
            emit(zeros.data(), zeros.size());
        };
        if (::lseek(out, static_cast<off_t>(body), SEEK_SET) < 0) ok = false;
        padTo(added.rawOffset);
        emit(directory.data(), directory.size());
        for (std::size_t i = 0; ok && i < resources->size(); ++i) {
            padTo(added.rawOffset + dataOffsets[i]);
            const NewResource& r = (*resources)[i];
            if (r.dataFile.empty()) {
                emit(r.bytes.data(), r.bytes.size());
                continue;
            }
            const int data = ::open(r.dataFile.c_str(), O_RDONLY | O_CLOEXEC);
            if (data < 0) {
                ok = false;
                *error = ErrnoText("cannot open", r.dataFile);
                break;
            }
            if (!CopyRange(data, 0, sizes[i], out)) {
                ok = false;
                *error = ErrnoText("cannot copy", r.dataFile);
            }
            ::close(data);
            // CopyRange wrote past emit, so the position is advanced by hand.
            position += sizes[i];
        }
        // Fills the section up to its raw size, so that the file is as long as the header says.
        padTo(std::uint64_t{added.rawOffset} + added.rawSize);
    }
    struct stat written {};
    DWORD checksum = 0;
    // Read back only after the other patches, since each of them changes the sum. The length is
    // taken again because the file may have grown or shrunk.
    if (ok && (::fstat(out, &written) != 0 ||
               !ImageChecksum(out, static_cast<std::uint64_t>(written.st_size), h->optionalOffset + 64, &checksum))) {
        ok = false;
        *error = ErrnoText("cannot read back", temp);
    }
    b.clear();
    PutDword(b, checksum);
    patch(h->optionalOffset + 64, b);
    // Receives the outcome in `ok` along with the original mode, since mkstemp creates its file
    // readable and writable by the owner only.
    return ReplaceWithTemporary(out, st.st_mode, ok, temp, image, error);
}

}  // namespace win::res::pe
