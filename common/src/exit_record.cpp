#include "common/exit_record.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/files.h"
#include "platform/process.h"

namespace common {

namespace {

// Set once at start, read once at the end: the process's only record.
std::string g_recordPath;

}  // namespace

void TakeExitRecord() {
    std::vector<char> buffer(win::MAX_PATH + 1);
    win::DWORD length = win::GetEnvironmentVariableA(kExitRecordVariable, buffer.data(), static_cast<win::DWORD>(buffer.size()));
    if (length >= buffer.size()) {
        buffer.assign(length, '\0');
        length = win::GetEnvironmentVariableA(kExitRecordVariable, buffer.data(), static_cast<win::DWORD>(buffer.size()));
    }
    g_recordPath = length > 0 && length < buffer.size() ? std::string(buffer.data(), length) : std::string();
    win::SetEnvironmentVariableA(kExitRecordVariable, nullptr);
}

int RecordOwnExit(int code) {
    // A record that cannot be written leaves the launcher to read a code 1 as "ended from
    // outside", which says less but nothing false about what changed.
    if (!g_recordPath.empty()) win::WriteFileBytes(g_recordPath, std::to_string(code));
    return code;
}

void EndProcessNow(int code) {
    RecordOwnExit(code);
    std::fflush(nullptr);
    std::_Exit(code);
}

std::optional<win::DWORD> ReadRecordedExit(const std::string& path) {
    const std::optional<std::string> text = win::ReadFileBytes(path);
    if (!text || text->empty() || text->size() > 10) return std::nullopt;
    char* end = nullptr;
    const unsigned long code = std::strtoul(text->c_str(), &end, 10);
    if (*end != '\0' || (*text)[0] < '0' || (*text)[0] > '9') return std::nullopt;
    return static_cast<win::DWORD>(code);
}

}  // namespace common
