// MS-DOS date and time fields of ZIP headers, in local time as the tools write them.
#pragma once

#include <cstdint>
#include <ctime>

namespace archive::detail {

struct DosDateTime {
    std::uint16_t time = 0;
    std::uint16_t date = 0x21;  // 1980-01-01
};

inline DosDateTime ToDosDateTime(std::time_t t) {
    std::tm tm{};
    if (::localtime_r(&t, &tm) == nullptr || tm.tm_year < 80) return {};
    if (tm.tm_year > 207) tm.tm_year = 207;
    DosDateTime d;
    d.time = static_cast<std::uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    d.date = static_cast<std::uint16_t>(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return d;
}

}  // namespace archive::detail
