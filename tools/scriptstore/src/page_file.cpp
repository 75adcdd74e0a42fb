/*
 * Keeps pages in number order, so page n starts at byte n * 4096 of the image.
 */
#include "page_file.h"

#include <cstring>

#include "jetwriter/jet_error.h"

namespace jetwriter {

std::uint32_t PageFile::Allocate() {
    // Row pointers hold the page number in 24 bits.
    if (pages_.size() >= 0xFFFFFF) throw JetError("the database would exceed the largest page number");
    // Growth can move the existing pages, so a Page reference must not be used across this call.
    pages_.emplace_back();
    pages_.back().fill(0);
    return static_cast<std::uint32_t>(pages_.size() - 1);
}

std::vector<std::uint8_t> PageFile::Image() const {
    std::vector<std::uint8_t> image(pages_.size() * kPageSize);
    for (std::size_t i = 0; i < pages_.size(); ++i)
        std::memcpy(image.data() + i * kPageSize, pages_[i].data(), kPageSize);
    return image;
}

}  // namespace jetwriter
