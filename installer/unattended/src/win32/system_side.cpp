#include "../system_side.h"

#include <windows.h>

#include <cstdio>

namespace installer {

std::string LogTimeStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u.%03u", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond, now.wMilliseconds);
    return text;
}

std::string ConsoleText(const std::string& gbk) { return gbk; }

}  // namespace installer
