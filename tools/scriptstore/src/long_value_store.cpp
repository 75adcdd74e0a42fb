/*
 * Stores long values and returns the field that the row keeps for them. Up to 64 bytes stay in the
 * field behind the 12-byte header, up to 4076 go out as one row, and longer ones become a chain of
 * rows. Pages are taken from the shared file but listed per store, so the usage maps can be made
 * from that list later.
 */
#include "long_value_store.h"

#include <algorithm>

#include "jetwriter/jet_error.h"
#include "little_endian.h"
#include "row_page.h"

namespace jetwriter {
namespace {

constexpr std::uint32_t kInline = 0x80;
constexpr std::uint32_t kSingleRow = 0x40;
constexpr std::uint32_t kChain = 0x00;

// The length takes the low 24 bits and the kind the top byte: 100 bytes in a single row give
// 0x40000064.
std::vector<std::uint8_t> Header(std::size_t length, std::uint32_t kind, std::uint32_t pointer) {
    std::vector<std::uint8_t> header;
    Append32(header, static_cast<std::uint32_t>(length) | (kind << 24));
    Append32(header, pointer);
    Append32(header, 0);
    return header;
}

}  // namespace

// Only the newest page is tried; space left on earlier ones is not used again.
std::uint32_t LongValueStore::Place(std::span<const std::uint8_t> row) {
    if (pages_.empty() || !RowPage::Fits(file_[pages_.back()], row.size())) {
        std::uint32_t page = file_.Allocate();
        RowPage::InitLval(file_[page]);
        pages_.push_back(page);
    }
    std::uint32_t page = pages_.back();
    return PageRow(page, RowPage::Add(file_[page], row));
}

std::vector<std::uint8_t> LongValueStore::Field(std::span<const std::uint8_t> data) {
    if (data.size() > kMaxLongValueBytes)
        throw JetError("a long value of " + std::to_string(data.size()) + " bytes exceeds the limit of " +
                       std::to_string(kMaxLongValueBytes) + " bytes");
    if (data.size() <= kMaxInlineLongValue) {
        std::vector<std::uint8_t> field = Header(data.size(), kInline, 0);
        field.insert(field.end(), data.begin(), data.end());
        return field;
    }
    if (data.size() <= kLongValueSegment) return Header(data.size(), kSingleRow, Place(data));
    // A chain is written from its last segment back, so each row can name its successor.
    std::size_t segments = (data.size() + kLongValueSegment - 1) / kLongValueSegment;
    // A zero pointer ends the chain. For 10000 bytes there are three segments, and the last one,
    // 1848 bytes from offset 8152, is placed first.
    std::uint32_t next = 0;
    for (std::size_t i = segments; i-- > 0;) {
        std::size_t begin = i * kLongValueSegment;
        std::size_t size = std::min(kLongValueSegment, data.size() - begin);
        std::vector<std::uint8_t> row;
        row.reserve(4 + size);
        Append32(row, next);
        row.insert(row.end(), data.begin() + static_cast<std::ptrdiff_t>(begin),
                   data.begin() + static_cast<std::ptrdiff_t>(begin + size));
        next = Place(row);
    }
    return Header(data.size(), kChain, next);
}

std::vector<std::uint32_t> LongValueStore::PagesWithFreeSpace() const {
    std::vector<std::uint32_t> free;
    for (std::uint32_t page : pages_)
        if (RowPage::Fits(file_[page], 1))
            free.push_back(page);
    return free;
}

}  // namespace jetwriter
