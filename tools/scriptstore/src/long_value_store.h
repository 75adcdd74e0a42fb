// The LVAL pages of one long-value column: values too big for the row go here, as one row or
// as a chain of rows, and the row keeps a 12-byte header pointing at them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "page_file.h"

namespace jetwriter {

class LongValueStore {
public:
    explicit LongValueStore(PageFile& file) : file_(file) {}

    // The field as the row stores it: the header, followed by the data when it is inline.
    std::vector<std::uint8_t> Field(std::span<const std::uint8_t> data);

    const std::vector<std::uint32_t>& Pages() const { return pages_; }
    std::vector<std::uint32_t> PagesWithFreeSpace() const;

private:
    std::uint32_t Place(std::span<const std::uint8_t> row);

    PageFile& file_;
    std::vector<std::uint32_t> pages_;
};

}  // namespace jetwriter
