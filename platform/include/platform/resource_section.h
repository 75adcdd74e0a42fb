// The resource section that executables carry at their end, and the .res record layout it uses.
//
// Section: a sequence of records as in a compiled .res file. Each record is a header
//   DWORD DataSize, DWORD HeaderSize, Type, Name, (DWORD alignment),
//   DWORD DataVersion, WORD MemoryFlags, WORD LanguageId, DWORD Version, DWORD Characteristics
// (Type and Name each either 0xFFFF + WORD ordinal or a NUL-terminated UTF-16 name), followed by
// DataSize bytes of data padded to a DWORD boundary. The first record is the empty 32-byte one.
// All numbers are little-endian.
//
// An executable ends with the section and a 24-byte trailer: QWORD offset of the section,
// QWORD size of the section, then the 8 bytes of kTrailerMagic. The section lies immediately
// before the trailer. A file that starts with the empty record is a .res file: the whole file
// is the section.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace win::res {

inline constexpr char kTrailerMagic[8] = {'K', 'V', 'R', 'S', 'R', 'C', '0', '1'};
constexpr std::uint64_t kTrailerSize = 24;
constexpr std::uint32_t kNullRecordSize = 32;

// Memory flags the resource compiler gives: MOVEABLE | PURE, DISCARDABLE for user types.
constexpr WORD kFlagsMoveablePure = 0x0030;
constexpr WORD kFlagsDiscardable = 0x1030;

// A type or name: an ordinal, or a name (UTF-16, never empty).
struct ResourceId {
    WORD ordinal = 0;
    std::u16string name;
    bool IsOrdinal() const { return name.empty(); }
    static ResourceId Ordinal(WORD id) { return ResourceId{id, {}}; }
    // A GBK name: "#123" becomes the ordinal 123, other names are stored in capitals, as the
    // resource compiler stores them. Nothing for an empty or bad "#" name.
    static std::optional<ResourceId> FromText(const std::string& gbk);
};

// Equal ids: same ordinal, or names equal without regard to letter case.
bool SameId(const ResourceId& a, const ResourceId& b);

// One record of a section as read from its header.
struct ResourceEntry {
    ResourceId type;
    ResourceId name;
    WORD language = 0;
    WORD memoryFlags = 0;
    std::uint64_t dataOffset = 0;  // from the start of the file
    DWORD dataSize = 0;
};

// Where a file's section lies.
struct SectionLocation {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    bool trailer = false;  // found through a trailer (else the file is a .res file or an image)
    bool image = false;    // a Windows executable: the resources of its image (the whole file)
};

enum class SectionStatus { kNone, kFound, kDamaged };

// Looks for the section of an open host file of the given size. A Windows executable (a PE
// image) has its resources in the image; any other file carries them as the appended section.
// kNone: no trailer and not a .res file or image; kDamaged: a trailer whose offset and size do
// not describe the bytes before it.
SectionStatus LocateSection(int fd, std::uint64_t fileSize, SectionLocation* location);

// Reads the record headers of a located section (never the data). Nothing when a header is
// malformed or runs past the section, or when the first record is not the empty one.
std::optional<std::vector<ResourceEntry>> ReadSection(int fd, const SectionLocation& location);

// A resource to attach: its data comes from a host file or from bytes in memory.
struct NewResource {
    ResourceId type;
    ResourceId name;
    WORD language = 0;
    WORD memoryFlags = kFlagsDiscardable;
    std::string dataFile;  // host path; used when not empty
    std::string bytes;
};

// Replaces the section at the end of a host executable (an earlier appended section is cut
// off first) with the given resources, streaming the data files in chunks. A Windows executable
// gets them in its image instead (a new resource section, see pe_image.h). False with a
// message when a file cannot be read or written, or the executable's section is damaged.
bool AttachResources(const std::string& hostExecutable, const std::vector<NewResource>& resources,
                     std::string* error);

// Cuts an appended section off a host executable; true also when there was none.
bool StripResources(const std::string& hostExecutable, std::string* error);

// The header bytes of one record (what precedes its data).
std::string RecordHeader(const ResourceId& type, const ResourceId& name, WORD language, WORD memoryFlags,
                         DWORD dataSize);

}  // namespace win::res
