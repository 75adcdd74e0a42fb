/*
 * Creates Windows shortcut files through the COM interfaces IShellLinkA and IPersistFile. The
 * setters only collect text in one reference-counted object; Save then builds the complete link in
 * memory and writes it in one go. Build lays down the header, the LinkInfo block and the optional
 * strings, all through Writer. The target path must be set before Save, and the other texts may
 * stay empty.
 */
#include "platform/shell_link.h"

#include <sys/stat.h>

#include <string>

#include "byte_order.h"
#include "host_errors.h"
#include "platform/drives.h"
#include "platform/files.h"
#include "platform/find.h"
#include "platform/gbk.h"
#include "platform/paths.h"

namespace win {

const CLSID CLSID_ShellLink = {0x00021401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IShellLinkA = {0x000214EE, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IPersistFile = {0x0000010B, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

namespace {

// Link flags of the Shell Link header.
constexpr DWORD kHasLinkInfo = 0x02;
constexpr DWORD kHasName = 0x04;
constexpr DWORD kHasWorkingDir = 0x10;
constexpr DWORD kHasArguments = 0x20;
// Must stay set as long as CountedString writes its text as UTF-16.
constexpr DWORD kIsUnicode = 0x80;
constexpr DWORD kSwShowNormal = 1;

// Appends fields to one growing string, so the order of the calls is the layout of the file.
class Writer {
public:
    void U16(std::uint16_t v) { detail::PutWord(bytes_, v); }
    void U32(std::uint32_t v) { detail::PutDword(bytes_, v); }
    void U64(std::uint64_t v) { detail::PutQword(bytes_, v); }
    // The first three fields are numbers and go through the integer writers; the last eight bytes
    // are stored in their given order.
    void Guid(const GUID& g) {
        U32(g.Data1);
        U16(g.Data2);
        U16(g.Data3);
        bytes_.append(reinterpret_cast<const char*>(g.Data4), 8);
    }
    void Bytes(const std::string& s) { bytes_ += s; }
    void Utf16(const std::u16string& s) {
        for (char16_t c : s) U16(static_cast<std::uint16_t>(c));
    }
    // Counted string data: a character count, then UTF-16 without a NUL.
    void CountedString(const std::string& gbk) {
        std::u16string s = text::GbkToUtf16(gbk);
        // Counts UTF-16 units, not GBK bytes: a Chinese character of two GBK bytes counts as one.
        U16(static_cast<std::uint16_t>(s.size()));
        Utf16(s);
    }
    std::string& bytes() { return bytes_; }

private:
    std::string bytes_;
};

// Describes where the target lies: a volume record, then the path in GBK and again in UTF-16. The
// offsets count from the start of this block and are worked out before anything is written, so the
// sections below must follow in exactly that order.
std::string LinkInfo(const std::string& target) {
    // VolumeID: size, drive type, serial number, label offset, empty label.
    Writer volume;
    std::string root = target.size() >= 2 ? target.substr(0, 2) + "\\" : "C:\\";
    // 17 bytes: four DWORDs make 16, and the empty label adds its NUL. The label offset 0x10
    // points at that NUL.
    volume.U32(0x11);
    volume.U32(GetDriveTypeA(root.c_str()));
    // A made-up serial number that differs by drive letter: for C (0x43) it is 0x4B560043.
    volume.U32(0x4B560000u | static_cast<unsigned char>(root[0]));
    volume.U32(0x10);
    volume.Bytes(std::string(1, '\0'));

    std::u16string wide = text::GbkToUtf16(target);
    // Nine DWORDs, 36 bytes. For the 8-byte target C:\a.exe the volume starts at 36, the path at
    // 53, its empty suffix at 62, the UTF-16 path at 63, its suffix at 81, and the total is 83.
    const std::uint32_t header = 0x24;
    const std::uint32_t volumeOffset = header;
    const std::uint32_t baseOffset = volumeOffset + static_cast<std::uint32_t>(volume.bytes().size());
    const std::uint32_t suffixOffset = baseOffset + static_cast<std::uint32_t>(target.size() + 1);
    const std::uint32_t baseUnicodeOffset = suffixOffset + 1;
    const std::uint32_t suffixUnicodeOffset = baseUnicodeOffset + static_cast<std::uint32_t>((wide.size() + 1) * 2);
    const std::uint32_t total = suffixUnicodeOffset + 2;

    Writer w;
    w.U32(total);
    w.U32(header);
    w.U32(1);  // VolumeIDAndLocalBasePath
    w.U32(volumeOffset);
    w.U32(baseOffset);
    w.U32(0);  // no network location
    w.U32(suffixOffset);
    w.U32(baseUnicodeOffset);
    w.U32(suffixUnicodeOffset);
    w.Bytes(volume.bytes());
    w.Bytes(target);
    w.Bytes(std::string(2, '\0'));  // NUL of the base path, empty suffix
    w.Utf16(wide);
    // Ends the UTF-16 path; the next zero is the empty UTF-16 suffix.
    w.U16(0);
    w.U16(0);
    return w.bytes();
}

// One object behind two interfaces, with a single count for both. It deletes itself at the last
// Release, so it must live on the heap.
class ShellLink final : public IShellLinkA, public IPersistFile {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // The casts matter: the two bases sit at different addresses in the object. IUnknown is
        // answered with the same pointer each time, since COM callers compare it to tell objects
        // apart.
        if (iid == IID_IShellLinkA || iid == IID_IUnknown) *object = static_cast<IShellLinkA*>(this);
        else if (iid == IID_IPersistFile) *object = static_cast<IPersistFile*>(this);
        else return *object = nullptr, E_NOINTERFACE;
        ++refs_;
        return S_OK;
    }
    DWORD AddRef() override { return ++refs_; }
    DWORD Release() override {
        // The count is kept in a local because refs_ is gone after the delete.
        DWORD left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT SetPath(LPCSTR path) override { return Set(path_, path); }
    HRESULT SetArguments(LPCSTR arguments) override { return Set(arguments_, arguments); }
    HRESULT SetWorkingDirectory(LPCSTR folder) override { return Set(workingDir_, folder); }
    HRESULT SetDescription(LPCSTR description) override { return Set(description_, description); }

    HRESULT Save(const char16_t* fileName, BOOL) override {
        if (fileName == nullptr || path_.empty()) return E_INVALIDARG;
        std::u16string wide(fileName);
        // The interface passes the name as UTF-16, while the file calls here take GBK.
        std::string link = text::Utf16ToGbk(wide);
        return WriteFileBytes(link, Build()) ? S_OK : HRESULT_FROM_WIN32(GetLastError());
    }

private:
    static HRESULT Set(std::string& field, LPCSTR value) {
        // A null value is refused and leaves the earlier text in place.
        if (value == nullptr) return E_INVALIDARG;
        field = value;
        return S_OK;
    }

    std::string Build() const {
        // The flags tell a reader which strings follow, so each bit must match a string written
        // below; empty texts get neither.
        DWORD flags = kHasLinkInfo | kIsUnicode;
        if (!description_.empty()) flags |= kHasName;
        if (!workingDir_.empty()) flags |= kHasWorkingDir;
        if (!arguments_.empty()) flags |= kHasArguments;

        // The target's attributes, times and size when it exists (Windows records them too).
        DWORD attributes = FILE_ATTRIBUTE_ARCHIVE;
        std::uint64_t created = 0, accessed = 0, written = 0;
        std::uint32_t size = 0;
        // When the target has no host path or does not exist, the link is still built, with zero
        // times and size and the archive attribute.
        if (auto host = paths::ToHost(path_)) {
            struct stat st {};
            if (::stat(host->c_str(), &st) == 0) {
                attributes = GetFileAttributesA(path_.c_str());
                created = detail::FileTimeTicks(st.st_ctim);
                accessed = detail::FileTimeTicks(st.st_atim);
                written = detail::FileTimeTicks(st.st_mtim);
                // The field holds the low 32 bits: a 5 GiB target is recorded as 1 GiB.
                size = static_cast<std::uint32_t>(st.st_size);
            }
        }
        Writer w;
        // The header's own size, 76 bytes, which is what the fields up to the LinkInfo block add
        // up to.
        w.U32(0x4C);
        w.Guid(CLSID_ShellLink);
        w.U32(flags);
        w.U32(attributes);
        w.U64(created);
        w.U64(accessed);
        w.U64(written);
        w.U32(size);
        w.U32(0);  // icon index
        w.U32(kSwShowNormal);
        w.U16(0);  // hot key
        w.U16(0);
        w.U32(0);
        w.U32(0);
        w.Bytes(LinkInfo(path_));
        // The strings carry no tags, so a reader knows them only by this order: name, working
        // folder, arguments.
        if (flags & kHasName) w.CountedString(description_);
        if (flags & kHasWorkingDir) w.CountedString(workingDir_);
        if (flags & kHasArguments) w.CountedString(arguments_);
        w.U32(0);  // terminal block
        return w.bytes();
    }

    // Starts at one for the creator, which CreateShellLinkObject gives back.
    DWORD refs_ = 1;
    std::string path_, arguments_, workingDir_, description_;
};

}  // namespace

HRESULT CreateShellLinkObject(const IID& iid, void** object) {
    auto* link = new ShellLink;
    HRESULT hr = link->QueryInterface(iid, object);
    // QueryInterface raised the count to 2, and this leaves 1 for the caller. If the interface was
    // refused the count was still 1, and this call deletes the object.
    link->Release();
    return hr;
}

}  // namespace win
