// The file being built: a growing list of 4096-byte pages.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "jetwriter/jet_format.h"

namespace jetwriter {

using Page = std::array<std::uint8_t, kPageSize>;

class PageFile {
public:
    // Appends a zeroed page and returns its number.
    std::uint32_t Allocate();
    Page& operator[](std::uint32_t page) { return pages_.at(page); }
    std::uint32_t Count() const { return static_cast<std::uint32_t>(pages_.size()); }
    std::vector<std::uint8_t> Image() const;

private:
    std::vector<Page> pages_;
};

}  // namespace jetwriter
