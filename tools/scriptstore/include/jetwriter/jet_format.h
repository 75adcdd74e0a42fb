// Layout constants of a Jet 4 file that callers and tests reason about.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jetwriter {

inline constexpr std::size_t kPageSize = 4096;
// Row pointers carry the row number in one byte; we never place more rows on a page.
inline constexpr std::size_t kMaxRowsPerPage = 255;
// Data and LVAL pages: 14 header bytes, then the row-offset table growing up and the rows
// growing down from the end of the page.
inline constexpr std::size_t kRowPageHeader = 14;
inline constexpr std::size_t kRowPageCapacity = kPageSize - kRowPageHeader;  // offsets + rows
// Long values (memo, OLE) up to this many stored bytes live inside the row itself.
inline constexpr std::size_t kMaxInlineLongValue = 64;
// One LVAL row of a chain: a 4-byte pointer to the next segment plus this much data, which
// fills a page on its own. A value that fits one such segment is stored as a single LVAL row.
inline constexpr std::size_t kLongValueSegment = kRowPageCapacity - 2 - 4;  // 4076
// The stored length of a long value is 24 bits wide, and the readers expect the flag byte
// above it to be clear for chained values.
inline constexpr std::size_t kMaxLongValueBytes = 0xFFFFFF;
// Memo texts longer than this are stored uncompressed, as the database engine itself does.
inline constexpr std::size_t kMaxCompressedMemoChars = 1024;

}  // namespace jetwriter
