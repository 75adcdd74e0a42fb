/*
 * Builds, reads back and damages zip archives for tests, and turns folders into comparable lists.
 * Archives are made in two ways: through libzip, which handles encryption, or byte by byte, so
 * that flags and extra fields are exactly those given. Code that works on raw archive bytes relies
 * on the fixed header sizes of the format, 30 bytes for a local header and 46 for a central one,
 * each followed by name and extra field. The functions share no state; they work together through
 * files on the host.
 */
#include "crafted_zip.h"

#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

void WriteCraftedZip(const std::string& hostPath, const std::vector<CraftedEntry>& entries) {
    int error = 0;
    zip_t* za = zip_open(hostPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (za == nullptr) throw std::runtime_error("zip_open failed");
    for (const CraftedEntry& e : entries) {
        // The final 0 leaves the buffer with the caller. libzip reads it only in zip_close, so
        // entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(za, e.data.data(), e.data.size(), 0);
        // With ZIP_FL_OVERWRITE a repeated name replaces the earlier entry instead of failing.
        zip_int64_t index = zip_file_add(za, e.name.c_str(), source, ZIP_FL_ENC_GUESS | ZIP_FL_OVERWRITE);
        if (index < 0) throw std::runtime_error(std::string("zip_file_add failed: ") + zip_strerror(za));
        zip_uint64_t i = static_cast<zip_uint64_t>(index);
        if (!e.password.empty() && zip_file_set_encryption(za, i, ZIP_EM_TRAD_PKWARE, e.password.c_str()) != 0)
            throw std::runtime_error(std::string("encryption failed: ") + zip_strerror(za));
        // The Unix mode of a symbolic link, as the archive stores it whatever system writes it.
        constexpr zip_uint32_t kUnixSymlinkMode = 0120777;
        // The Unix mode sits in the upper 16 bits of the external attributes: 0120777 is 0xA1FF,
        // giving 0xA1FF0000.
        if (e.symlink) zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, kUnixSymlinkMode << 16);
    }
    // The archive is written here, so errors in reading, encrypting or storing data can surface as
    // late as this call.
    if (zip_close(za) != 0) throw std::runtime_error(std::string("zip_close failed: ") + zip_strerror(za));
}

namespace {

// Low byte first, as zip requires: 0x7075 becomes the bytes 75 70. Higher bits of v are dropped.
void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, unsigned long v) {
    Put16(out, static_cast<unsigned>(v & 0xFFFF));
    Put16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

unsigned long Crc(const std::string& bytes) {
    return crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

// The casts to unsigned char keep bytes of 0x80 and above from being sign-extended. The caller
// ensures that at + 1 is inside the string.
unsigned Get16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

}  // namespace

void WriteStoredZip(const std::string& hostPath, const std::vector<StoredEntry>& entries) {
    // One pass fills both strings, because each central record repeats the local header's fields
    // and needs its offset. The central records may only follow after the last entry's data.
    std::string out, central;
    for (const StoredEntry& e : entries) {
        const unsigned flags = e.utf8Flag ? 0x0800 : 0;
        // Taken before the local header is appended, since the central record must point at the
        // header's signature.
        const unsigned long offset = out.size();
        // These 26 bytes are the same in both headers. With the signature they make the 30-byte
        // local header; the central one adds 2 bytes before them and 14 after, 46 in all.
        auto common = [&](std::string& h) {  // version needed .. extra length
            Put16(h, 20);
            Put16(h, flags);
            Put16(h, 0);       // stored
            Put16(h, 0);       // time
            Put16(h, 0x5A21);  // 2025-01-01
            Put32(h, Crc(e.data));
            // Compressed and uncompressed size are equal because the data is stored as it is.
            Put32(h, e.data.size());
            Put32(h, e.data.size());
            Put16(h, static_cast<unsigned>(e.name.size()));
            Put16(h, static_cast<unsigned>(e.extra.size()));
        };
        out += std::string("PK\3\4", 4);
        common(out);
        out += e.name + e.extra + e.data;
        central += std::string("PK\1\2", 4);
        Put16(central, 20);  // made by: MS-DOS
        common(central);
        Put16(central, 0);   // comment length
        Put16(central, 0);   // disk
        Put16(central, 0);   // internal attributes
        Put32(central, 0x20);
        Put32(central, offset);
        central += e.name + e.extra;
    }
    // Must be measured before central is appended: the end record gives the directory's start and
    // size.
    const unsigned long centralAt = out.size();
    out += central;
    out += std::string("PK\5\6", 4);
    Put16(out, 0);
    Put16(out, 0);
    // The entry count appears twice, for this disk and for the whole archive, which are the same
    // in a single-disk archive.
    Put16(out, static_cast<unsigned>(entries.size()));
    Put16(out, static_cast<unsigned>(entries.size()));
    Put32(out, central.size());
    Put32(out, centralAt);
    Put16(out, 0);
    WriteHostFile(hostPath, out);
}

std::string UnicodePathField(const std::string& rawName, const std::string& utf8Name) {
    std::string field;
    Put16(field, 0x7075);
    // The length covers the version byte, the 4 CRC bytes and the name, but not the 4 bytes of tag
    // and length: a 6-byte name gives 11.
    Put16(field, static_cast<unsigned>(5 + utf8Name.size()));
    field += '\1';
    // The CRC ties the field to one raw name. Passing a name other than the entry's own makes a
    // field that readers should ignore.
    Put32(field, Crc(rawName));
    return field + utf8Name;
}

std::vector<std::pair<std::string, unsigned>> CentralFlags(const std::string& hostPath) {
    const std::string bytes = ReadHostFile(hostPath);
    const std::string marker("PK\1\2", 4);
    std::vector<std::pair<std::string, unsigned>> flags;
    // Requiring 46 bytes after the marker keeps the fixed-offset reads below in range.
    for (std::size_t at = bytes.find(marker); at != std::string::npos && at + 46 <= bytes.size();) {
        const unsigned nameLength = Get16(bytes, at + 28);
        flags.emplace_back(bytes.substr(at + 46, nameLength), Get16(bytes, at + 8));
        // The search resumes behind the name, extra field and comment, so a marker inside them is
        // not taken for a record. With a 5-byte name and neither of the others, that is at + 51.
        at = bytes.find(marker, at + 46 + nameLength + Get16(bytes, at + 30) + Get16(bytes, at + 32));
    }
    return flags;
}

void DamageEntryData(const std::string& hostPath, const std::string& name) {
    int error = 0;
    zip_t* za = zip_open(hostPath.c_str(), ZIP_RDONLY, &error);
    if (za == nullptr) throw std::runtime_error("zip_open failed");
    zip_stat_t st;
    // The compressed size comes from libzip rather than the local header, where a writer may leave
    // it zero and put it after the data.
    if (zip_stat(za, name.c_str(), ZIP_FL_ENC_RAW, &st) != 0) throw std::runtime_error("no such entry");
    zip_discard(za);
    std::string bytes = ReadHostFile(hostPath);
    std::string marker = std::string("PK\3\4", 4);
    for (std::size_t at = bytes.find(marker); at != std::string::npos; at = bytes.find(marker, at + 1)) {
        auto u16 = [&](std::size_t o) {
            return static_cast<unsigned>(static_cast<unsigned char>(bytes[o])) |
                   static_cast<unsigned>(static_cast<unsigned char>(bytes[o + 1])) << 8;
        };
        unsigned nameLength = u16(at + 26), extraLength = u16(at + 28);
        // Passes over other entries' headers, and chance matches of the signature, until the name
        // fits.
        if (bytes.compare(at + 30, nameLength, name) != 0) continue;
        std::size_t data = at + 30 + nameLength + extraLength;
        std::size_t middle = data + st.comp_size / 2;
        // Flips up to 8 bytes without leaving the entry's data: of 100 bytes, 50 to 57 change; of
        // 4, only the last two. Headers stay intact, so the archive still opens.
        for (std::size_t k = 0; k < 8 && middle + k < data + st.comp_size; ++k) bytes[middle + k] ^= 0x5A;
        WriteHostFile(hostPath, bytes);
        return;
    }
    throw std::runtime_error("local header not found");
}

std::vector<std::string> EntryNamesOf(const std::string& hostPath) {
    int error = 0;
    zip_t* za = zip_open(hostPath.c_str(), ZIP_RDONLY, &error);
    if (za == nullptr) throw std::runtime_error("zip_open failed");
    std::vector<std::string> names;
    // ZIP_FL_ENC_RAW returns the stored bytes; without it libzip would convert names to UTF-8.
    for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i)
        names.emplace_back(zip_get_name(za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
    zip_discard(za);
    return names;
}

#ifndef _WIN32  // the host's archive tools run on Linux only
// Gives -1 when the shell did not exit normally, for example when a signal ended it.
int RunShell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
#endif

// A file that cannot be opened reads as an empty string, without an exception.
std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteHostFile(const std::string& hostPath, const std::string& bytes) {
    fs::create_directories(fs::path(hostPath).parent_path());
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::pair<std::string, std::string>> TreeOf(const std::string& hostFolder) {
    std::vector<std::pair<std::string, std::string>> tree;
    // A missing folder gives the same result as an empty one.
    if (!fs::exists(hostFolder)) return tree;
    for (const auto& e : fs::recursive_directory_iterator(hostFolder)) {
        // Folders are not listed, so empty ones never show in a comparison.
        if (!e.is_regular_file()) continue;
        // Opened by the path itself: on Windows a narrow form of a Chinese name need not name the file.
        std::ifstream in(e.path(), std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (content.size() > 64) {
            // Large contents compare by size and hash, so that a failing comparison prints briefly.
            std::uint64_t h = 1469598103934665603ull;
            for (char c : content) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
            content = std::to_string(content.size()) + " bytes, hash " + std::to_string(h);
        }
        tree.emplace_back(fs::relative(e.path(), hostFolder).generic_string(), content);
    }
    // Directory iteration has no fixed order. Sorting is by bytes, so "Hid/inner.txt" comes before
    // "a.txt".
    std::sort(tree.begin(), tree.end());
    return tree;
}

}  // namespace testing_support
