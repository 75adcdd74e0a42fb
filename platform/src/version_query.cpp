// Reading version blocks: the size and copy calls, and VerQueryValueA.
//
// The buffer of GetFileVersionInfoA holds the block (wLength bytes), the 4-byte mark "FE2X"
// and as many bytes again. VerQueryValueA writes the ANSI copy of a text value at the same
// offset in that second half as the UTF-16 value has in the block: an ANSI text never needs
// more bytes than its UTF-16 form, so copies of different values never overlap and the pointers
// handed out stay valid for the life of the buffer. A buffer of the block's length alone is
// accepted, as Windows accepts it; the copy call remembers how much room each recent buffer
// had, so that VerQueryValueA never looks for the mark past the end of such a buffer.
#include <sys/stat.h>

#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gbk.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/version.h"

namespace win {

namespace {

constexpr char kAnsiMark[4] = {'F', 'E', '2', 'X'};
constexpr WORD kTextValue = 1;

std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The buffers most recently filled by GetFileVersionInfoA, with the length each was given. A
// buffer that is not among them (filled long ago, or a block copied by the caller) is judged
// by its mark alone.
class FilledBuffers {
public:
    static void Record(const void* buffer, std::size_t length) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase_if(entries_, [&](const auto& e) { return e.first == buffer; });
        if (entries_.size() == kKept) entries_.pop_front();
        entries_.emplace_back(buffer, length);
    }
    static std::optional<std::size_t> Length(const void* buffer) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& e : entries_) {
            if (e.first == buffer) return e.second;
        }
        return std::nullopt;
    }

private:
    static constexpr std::size_t kKept = 64;
    static inline std::mutex mutex_;
    static inline std::deque<std::pair<const void*, std::size_t>> entries_;
};

WORD ReadWord(const BYTE* p) {
    WORD v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// One node of a block, as offsets from the block's start.
struct Node {
    std::size_t end = 0;        // end of the node (start + wLength)
    std::size_t keyAt = 0;      // first UTF-16 unit of the key
    std::size_t keyUnits = 0;   // without the NUL
    std::size_t valueAt = 0;
    std::size_t valueBytes = 0;
    std::size_t childrenAt = 0;
    WORD type = 0;
    WORD valueLength = 0;
};

// Parses the node at `start` that must end by `limit`. False when it is not aligned, its length
// runs past `limit`, its key has no NUL inside the node, or a binary value runs past its end.
// A text value is taken up to the node's end at most: some compilers count its length in
// bytes instead of characters.
bool ParseNode(const BYTE* base, std::size_t start, std::size_t limit, Node* node) {
    if (start % 4 != 0 || start > limit || limit - start < 6) return false;
    const WORD length = ReadWord(base + start);
    if (length < 6 || length > limit - start) return false;
    node->end = start + length;
    node->valueLength = ReadWord(base + start + 2);
    node->type = ReadWord(base + start + 4);
    node->keyAt = start + 6;
    std::size_t pos = node->keyAt;
    while (true) {
        if (node->end - pos < 2) return false;
        if (ReadWord(base + pos) == 0) break;
        pos += 2;
    }
    node->keyUnits = (pos - node->keyAt) / 2;
    node->valueAt = Align4(pos + 2);
    if (node->valueAt > node->end) {
        if (node->valueLength != 0) return false;
        node->valueAt = node->end;
    }
    const std::size_t room = node->end - node->valueAt;
    if (node->type == kTextValue) {
        const std::size_t bytes = std::size_t{node->valueLength} * 2;
        node->valueBytes = bytes < room ? bytes : room;
    } else {
        if (node->valueLength > room) return false;
        node->valueBytes = node->valueLength;
    }
    node->childrenAt = Align4(node->valueAt + node->valueBytes);
    return true;
}

bool KeyEquals(const BYTE* base, const Node& node, const std::u16string& key) {
    if (node.keyUnits != key.size()) return false;
    for (std::size_t i = 0; i < key.size(); ++i) {
        char16_t a = static_cast<char16_t>(ReadWord(base + node.keyAt + 2 * i));
        char16_t b = key[i];
        if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - u'a' + u'A');
        if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - u'a' + u'A');
        if (a != b) return false;
    }
    return true;
}

// The child of `parent` with the key; false when there is none or a child is malformed.
bool FindChild(const BYTE* base, const Node& parent, const std::u16string& key, Node* child) {
    std::size_t pos = parent.childrenAt;
    while (pos < parent.end && parent.end - pos >= 6) {
        if (!ParseNode(base, pos, parent.end, child)) return false;
        if (KeyEquals(base, *child, key)) return true;
        pos = Align4(child->end);
    }
    return false;
}

// Sub-block path components, split at backslashes outside GBK double-byte characters.
std::vector<std::string> SplitSubBlock(std::string_view path) {
    std::vector<std::string> parts;
    std::string current;
    for (std::size_t i = 0; i < path.size();) {
        std::size_t len = text::CharLength(path, i);
        if (len == 1 && path[i] == '\\') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
        } else {
            current.append(path.substr(i, len));
        }
        i += len;
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

// The version resource of a file, checked to be a block that fits in it.
bool LoadVersionBlock(LPCSTR fileName, std::vector<BYTE>* block) {
    if (fileName == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::optional<std::string> host = paths::ToHost(fileName);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    HMODULE module = LoadLibraryExA(fileName, nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) {
        if (GetLastError() == ERROR_MOD_NOT_FOUND) SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    bool ok = false;
    if (HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(VS_VERSION_INFO), RT_VERSION)) {
        const DWORD size = SizeofResource(module, found);
        const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, found)));
        if (data != nullptr) {
            Node root;
            static const std::u16string kRootKey = u"VS_VERSION_INFO";
            if (size >= 6 && ParseNode(data, 0, size, &root) && KeyEquals(data, root, kRootKey)) {
                block->assign(data, data + root.end);
                ok = true;
            } else {
                SetLastError(ERROR_INVALID_DATA);
            }
        }
    }
    FreeLibrary(module);
    return ok;
}

}  // namespace

DWORD GetFileVersionInfoSizeA(LPCSTR fileName, DWORD* handle) {
    if (handle != nullptr) *handle = 0;
    std::vector<BYTE> block;
    if (!LoadVersionBlock(fileName, &block)) return 0;
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(block.size() * 2 + sizeof kAnsiMark);
}

BOOL GetFileVersionInfoA(LPCSTR fileName, DWORD, DWORD length, LPVOID data) {
    if (data == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::vector<BYTE> block;
    if (!LoadVersionBlock(fileName, &block)) return FALSE;
    if (length < block.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* out = static_cast<BYTE*>(data);
    std::memcpy(out, block.data(), block.size());
    if (length >= block.size() * 2 + sizeof kAnsiMark) {
        std::memcpy(out + block.size(), kAnsiMark, sizeof kAnsiMark);
        std::memset(out + block.size() + sizeof kAnsiMark, 0, block.size());
    } else if (length >= block.size() + sizeof kAnsiMark) {
        std::memset(out + block.size(), 0, sizeof kAnsiMark);
    }
    FilledBuffers::Record(data, length);
    SetLastError(ERROR_SUCCESS);
    return TRUE;
}

BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* length) {
    // A failed query leaves the caller's pointer alone and says the length is 0, as Windows does.
    auto fail = [length](DWORD error) {
        if (length != nullptr) *length = 0;
        SetLastError(error);
        return FALSE;
    };
    if (block == nullptr || subBlock == nullptr || buffer == nullptr) return fail(ERROR_INVALID_PARAMETER);
    const auto* base = static_cast<const BYTE*>(block);
    const WORD total = ReadWord(base);
    Node node;
    if (!ParseNode(base, 0, total, &node)) return fail(ERROR_INVALID_DATA);
    for (const std::string& part : SplitSubBlock(subBlock)) {
        Node child;
        if (!FindChild(base, node, text::GbkToUtf16(part), &child)) return fail(ERROR_RESOURCE_TYPE_NOT_FOUND);
        node = child;
    }
    if (node.type != kTextValue) {
        *buffer = const_cast<BYTE*>(base + node.valueAt);
        if (length != nullptr) *length = static_cast<UINT>(node.valueBytes);
        return TRUE;
    }
    // The room after the block where ANSI copies of texts go, when the buffer has it (only texts
    // look there: a binary value is read from a bare block too).
    const std::optional<std::size_t> filled = FilledBuffers::Length(block);
    const bool markInside = !filled || *filled >= std::size_t{total} + sizeof kAnsiMark;
    BYTE* const ansiArea = markInside && std::memcmp(base + total, kAnsiMark, sizeof kAnsiMark) == 0
                               ? const_cast<BYTE*>(base) + total + sizeof kAnsiMark
                               : nullptr;
    if (node.valueBytes == 0) {
        // A block node (\StringFileInfo, a string table, \VarFileInfo) has no value of its own:
        // found, with length 0. Its pointer reads as an empty text where there is room for one.
        BYTE* empty = ansiArea != nullptr && node.valueAt < total ? ansiArea + node.valueAt : nullptr;
        if (empty != nullptr) *empty = 0;
        *buffer = empty != nullptr ? empty : const_cast<BYTE*>(base + node.valueAt);
        if (length != nullptr) *length = 0;
        return TRUE;
    }

    std::u16string value;
    for (std::size_t i = 0; 2 * i + 2 <= node.valueBytes; ++i) {
        char16_t c = static_cast<char16_t>(ReadWord(base + node.valueAt + 2 * i));
        if (c == 0) break;
        value.push_back(c);
    }
    const std::string ansi = text::Utf16ToGbk(value);
    if (ansiArea == nullptr || node.valueAt + ansi.size() + 1 > total) return fail(ERROR_INSUFFICIENT_BUFFER);
    BYTE* copy = ansiArea + node.valueAt;
    std::memcpy(copy, ansi.data(), ansi.size());
    copy[ansi.size()] = 0;
    *buffer = copy;
    if (length != nullptr) *length = static_cast<UINT>(ansi.size() + 1);
    return TRUE;
}

}  // namespace win
