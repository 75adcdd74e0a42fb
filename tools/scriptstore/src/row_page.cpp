/*
 * Keeps no state outside the page: the row count, the free-space figure and the 16-bit row offsets
 * are read back from its bytes on each call. InitData or InitLval must run first, since Add starts
 * from those counters, and Fits must be asked before Add, which subtracts sizes unchecked.
 */
#include "row_page.h"

#include <cstring>

#include "little_endian.h"

namespace jetwriter {
namespace {

constexpr std::size_t kFreeSpaceAt = 2;
constexpr std::size_t kRowCountAt = 12;

std::uint32_t Get16(const Page& page, std::size_t at) { return page[at] | (page[at + 1] << 8); }

std::uint32_t RowsStart(const Page& page) {
    std::uint32_t rows = RowPage::RowCount(page);
    return rows == 0 ? kPageSize : Get16(page, kRowPageHeader + 2 * (rows - 1));
}

void Init(Page& page) {
    page.fill(0);
    page[0] = 0x01;
    page[1] = 0x01;
    Put16(&page[kFreeSpaceAt], kRowPageCapacity);
}

}  // namespace

void RowPage::InitData(Page& page, std::uint32_t owner) {
    Init(page);
    Put32(&page[4], owner);
}

void RowPage::InitLval(Page& page) {
    Init(page);
    std::memcpy(&page[4], "LVAL", 4);
}

std::uint32_t RowPage::RowCount(const Page& page) { return Get16(page, kRowCountAt); }

std::uint32_t RowPage::FreeSpace(const Page& page) { return Get16(page, kFreeSpaceAt); }

// The extra 2 bytes pay for the row's entry in the offset table.
bool RowPage::Fits(const Page& page, std::size_t rowBytes) {
    return RowCount(page) < kMaxRowsPerPage && rowBytes + 2 <= FreeSpace(page);
}

std::uint32_t RowPage::Add(Page& page, std::span<const std::uint8_t> row) {
    std::uint32_t number = RowCount(page);
    // On an empty 4096-byte page a 100-byte row starts at 3996, and a 50-byte row after it at
    // 3946.
    std::uint32_t start = RowsStart(page) - static_cast<std::uint32_t>(row.size());
    std::memcpy(&page[start], row.data(), row.size());
    Put16(&page[kRowPageHeader + 2 * number], start);
    Put16(&page[kRowCountAt], number + 1);
    Put16(&page[kFreeSpaceAt], FreeSpace(page) - static_cast<std::uint32_t>(row.size()) - 2);
    return number;
}

}  // namespace jetwriter
