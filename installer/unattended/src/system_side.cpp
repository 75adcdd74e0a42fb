#include "system_side.h"

#include <cstdio>
#include <ctime>

#include "platform/gbk.h"

namespace installer {

std::string LogTimeStamp() {
    // <chrono> cannot be built with the GBK execution character set.
    std::timespec now{};
    std::timespec_get(&now, TIME_UTC);
    const long millis = now.tv_nsec / 1000000;
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    // Overwrites strftime's terminator; 7000000 ns becomes .007.
    std::snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(millis));
    return text;
}

std::string ConsoleText(const std::string& gbk) { return win::text::GbkToUtf8(gbk); }

}  // namespace installer
