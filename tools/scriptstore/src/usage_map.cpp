/*
 * Encodes a set of page numbers as a usage-map row, choosing between two forms. Numbers lying
 * close together become a bitmap inside the row; otherwise the row points to bitmap pages
 * allocated from the file.
 */
#include "usage_map.h"

#include <algorithm>

#include "jetwriter/jet_error.h"
#include "little_endian.h"

namespace jetwriter {
namespace {

constexpr std::uint32_t kInlineBits = (kUsageMapRowBytes - 5) * 8;       // 512
constexpr std::uint32_t kBitmapPageBits = (kPageSize - 4) * 8;            // 32736
constexpr std::uint32_t kBitmapPages = (kUsageMapRowBytes - 1) / 4;       // 17

void SetBit(std::uint8_t* bitmap, std::uint32_t bit) {
    bitmap[bit / 8] = static_cast<std::uint8_t>(bitmap[bit / 8] | (1u << (bit % 8)));
}

}  // namespace

std::vector<std::uint8_t> BuildUsageMap(PageFile& file, const std::vector<std::uint32_t>& pages) {
    std::vector<std::uint8_t> row(kUsageMapRowBytes, 0);
    std::uint32_t first = pages.empty() ? 0 : *std::min_element(pages.begin(), pages.end());
    std::uint32_t last = pages.empty() ? 0 : *std::max_element(pages.begin(), pages.end());
    // Pages 100 to 611 span 511 and stay inline; adding 612 makes 512 and needs bitmap pages. An
    // empty list gives an inline map with no bit set.
    if (last - first < kInlineBits) {
        row[0] = 0x00;
        Put32(&row[1], first);
        for (std::uint32_t p : pages) SetBit(&row[5], p - first);
        return row;
    }
    if (last / kBitmapPageBits >= kBitmapPages)
        throw JetError("the database is too large for a usage map");
    row[0] = 0x01;
    std::vector<std::uint32_t> bitmapPage(kBitmapPages, 0);
    for (std::uint32_t p : pages) {
        // Page 40000 gives index 1 and bit 40000 - 32736 = 7264.
        std::uint32_t index = p / kBitmapPageBits;
        // 0 marks a bitmap page not yet allocated. Ranges without pages keep a zero pointer.
        if (bitmapPage[index] == 0) {
            bitmapPage[index] = file.Allocate();
            Page& page = file[bitmapPage[index]];
            page[0] = 0x05;
            page[1] = 0x01;
            Put32(&row[1 + 4 * index], bitmapPage[index]);
        }
        SetBit(&file[bitmapPage[index]][4], p % kBitmapPageBits);
    }
    return row;
}

}  // namespace jetwriter
