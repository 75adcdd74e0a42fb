#include "platform/code_page.h"

#include <cstdlib>
#include <string>

#include "platform/registry.h"

namespace win {

UINT GetACP() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return CP_GBK;
    char data[16] = {};
    DWORD size = sizeof data - 1;
    DWORD type = 0;
    const LSTATUS read = RegQueryValueExA(key, "ACP", nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_SZ) return CP_GBK;
    const unsigned long value = std::strtoul(data, nullptr, 10);
    return value > 0 ? static_cast<UINT>(value) : CP_GBK;
}

}  // namespace win
