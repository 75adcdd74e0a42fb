#include "header_page.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "little_endian.h"

namespace jetwriter {
namespace {

constexpr std::size_t kVersionAt = 0x14;
constexpr std::uint8_t kJet4 = 0x01;
// Bytes 0x18 to 0x97 are kept under RC4 with this fixed key.
constexpr std::size_t kHiddenAt = 0x18;
constexpr std::size_t kHiddenBytes = 128;
constexpr std::uint8_t kHeaderKey[4] = {0xC7, 0xDA, 0x39, 0x6B};
constexpr std::size_t kCodePageAt = 0x3C;
constexpr std::uint16_t kChineseCodePage = 936;
constexpr std::size_t kDatabaseKeyAt = 0x3E;  // zero: the pages themselves are not encrypted
constexpr std::size_t kPasswordAt = 0x42;
constexpr std::size_t kPasswordBytes = 40;
constexpr std::size_t kSortOrderAt = 0x6E;
constexpr std::uint16_t kGeneralSortOrder = 0x0409;
constexpr std::size_t kCreationDateAt = 0x72;

void Rc4(const std::uint8_t* key, std::size_t keyLength, std::uint8_t* data, std::size_t length) {
    std::uint8_t s[256];
    for (int i = 0; i < 256; ++i) s[i] = static_cast<std::uint8_t>(i);
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        j = static_cast<std::uint8_t>(j + s[i] + key[i % keyLength]);
        std::swap(s[i], s[j]);
    }
    std::uint8_t x = 0, y = 0;
    for (std::size_t n = 0; n < length; ++n) {
        x = static_cast<std::uint8_t>(x + 1);
        y = static_cast<std::uint8_t>(y + s[x]);
        std::swap(s[x], s[y]);
        data[n] ^= s[static_cast<std::uint8_t>(s[x] + s[y])];
    }
}

}  // namespace

void WriteHeaderPage(Page& page, double creationDate) {
    page.fill(0);
    page[0] = 0x00;
    page[1] = 0x01;
    std::memcpy(&page[4], "Standard Jet DB", 15);
    page[kVersionAt] = kJet4;

    Put16(&page[kCodePageAt], kChineseCodePage);
    Put32(&page[kDatabaseKeyAt], 0);
    Put16(&page[kSortOrderAt], kGeneralSortOrder);
    std::memcpy(&page[kCreationDateAt], &creationDate, 8);
    // The password field is masked with the whole days of the creation date; a field equal
    // to the mask reads as "no password".
    auto days = static_cast<std::int32_t>(std::floor(creationDate));
    for (std::size_t i = 0; i < kPasswordBytes; ++i)
        page[kPasswordAt + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(days) >> (8 * (i % 4)));

    Rc4(kHeaderKey, sizeof kHeaderKey, &page[kHiddenAt], kHiddenBytes);
}

}  // namespace jetwriter
