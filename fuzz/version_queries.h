// What the programs ask of a file's version block (the version reader's queries), for the
// targets that feed version blocks and resource sections. A value found must lie inside the
// buffer the block was copied to.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/version.h"

namespace fuzz {

inline void QueryVersionBlock(const std::string& windowsPath) {
    win::DWORD handle = 0;
    const win::DWORD size = win::GetFileVersionInfoSizeA(windowsPath.c_str(), &handle);
    if (size == 0) return;
    std::vector<unsigned char> buffer(size);
    if (!win::GetFileVersionInfoA(windowsPath.c_str(), handle, size, buffer.data())) return;

    auto query = [&](const std::string& path) -> std::string {
        void* value = nullptr;
        win::UINT length = 0;
        if (!win::VerQueryValueA(buffer.data(), path.c_str(), &value, &length)) return {};
        auto* begin = static_cast<unsigned char*>(value);
        if (begin < buffer.data() || begin + length > buffer.data() + buffer.size()) {
            std::fprintf(stderr, "%s lies outside the block\n", path.c_str());
            std::abort();
        }
        return std::string(reinterpret_cast<const char*>(begin), length);
    };
    query("\\");
    const std::string translation = query("\\VarFileInfo\\Translation");
    std::string table = "080403A8";
    if (translation.size() >= 4) {
        char name[9];
        std::snprintf(name, sizeof name, "%02X%02X%02X%02X", static_cast<unsigned char>(translation[1]),
                      static_cast<unsigned char>(translation[0]), static_cast<unsigned char>(translation[3]),
                      static_cast<unsigned char>(translation[2]));
        table = name;
    }
    for (const char* key : {"Comments", "FileVersion", "ProductName", "CompanyName"})
        query("\\StringFileInfo\\" + table + "\\" + key);
}

}  // namespace fuzz
