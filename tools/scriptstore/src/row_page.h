// Filling a data or LVAL page with rows: the offset table grows from the header, the rows
// grow down from the end of the page, each row ending where the previous one starts.
#pragma once

#include <cstdint>
#include <span>

#include "page_file.h"

namespace jetwriter {

class RowPage {
public:
    // Marks page as a row page; owner is the table-definition page, or 0.
    static void InitData(Page& page, std::uint32_t owner);
    // Marks page as a long-value page.
    static void InitLval(Page& page);

    static bool Fits(const Page& page, std::size_t rowBytes);
    // Places a row and returns its row number. The caller checked Fits.
    static std::uint32_t Add(Page& page, std::span<const std::uint8_t> row);
    static std::uint32_t RowCount(const Page& page);
    static std::uint32_t FreeSpace(const Page& page);
};

}  // namespace jetwriter
