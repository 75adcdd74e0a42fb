// Usage maps: the rows that tell readers which pages a table (or a long-value column) owns.
// Type 0 holds a bitmap of 512 pages from a start page inside the row; type 1 points to
// bitmap pages (type 0x05) that each cover 32736 pages of the file.
#pragma once

#include <cstdint>
#include <vector>

#include "page_file.h"

namespace jetwriter {

inline constexpr std::size_t kUsageMapRowBytes = 69;

// The map row for a set of pages, ascending. Allocates the bitmap pages of a type 1 map.
std::vector<std::uint8_t> BuildUsageMap(PageFile& file, const std::vector<std::uint32_t>& pages);

}  // namespace jetwriter
