// The registry values are read with RegOpenKeyExA (KEY_READ, in the 32-bit view below
// SOFTWARE, installer/registry_view.h), RegEnumValueA and RegEnumKeyExA: nothing is created.
// Wine keeps the 32-bit view apart as Windows does; on 32-bit Windows the flag is ignored.
#include <cstdio>
#include <vector>

#include "installer/registry_view.h"
#include "pipeline/system_registration.h"
#include "platform/registry.h"
#include "support_bundle/ini_scrub.h"
#include "system_state.h"

namespace installer {

namespace {

constexpr char kProductKey[] = "SOFTWARE\\Velmora软件\\Kanvio";

std::string Hex(const unsigned char* data, std::size_t size) {
    std::string text;
    char pair[4];
    for (std::size_t i = 0; i < size; ++i) {
        std::snprintf(pair, sizeof pair, i ? " %02X" : "%02X", data[i]);
        text += pair;
    }
    return text;
}

std::string TypeName(win::DWORD type) {
    switch (type) {
        case win::REG_SZ: return "REG_SZ";
        case win::REG_EXPAND_SZ: return "REG_EXPAND_SZ";
        case win::REG_BINARY: return "REG_BINARY";
        case win::REG_DWORD: return "REG_DWORD";
        case win::REG_MULTI_SZ: return "REG_MULTI_SZ";
        case win::REG_QWORD: return "REG_QWORD";
        default: return "type " + std::to_string(type);
    }
}

std::string ValueText(win::DWORD type, const std::vector<unsigned char>& data, win::DWORD size) {
    if (type == win::REG_SZ || type == win::REG_EXPAND_SZ) {
        std::string text(reinterpret_cast<const char*>(data.data()), size);
        const std::size_t nul = text.find('\0');
        if (nul != std::string::npos) text.resize(nul);
        return text;
    }
    if (type == win::REG_DWORD && size == 4) {
        const unsigned value = data[0] | data[1] << 8 | data[2] << 16 | static_cast<unsigned>(data[3]) << 24;
        char text[32];
        std::snprintf(text, sizeof text, "%u (0x%08X)", value, value);
        return text;
    }
    return Hex(data.data(), size);
}

// One value as a line: name (type) = data; "***" for a password.
std::string ValueLine(const std::string& name, win::DWORD type, const std::vector<unsigned char>& data, win::DWORD size) {
    const std::string shown = name.empty() ? "(default)" : name;
    return shown + " (" + TypeName(type) + ") = " + (NamesPassword(name) ? std::string("***") : ValueText(type, data, size));
}

class RegistryText {
public:
    explicit RegistryText(BundleFolder& bundle) : bundle_(bundle) {}

    // Every value of the key, then of its subkeys when `withSubkeys`.
    void Key(const std::string& path, bool withSubkeys) {
        win::HKEY key = nullptr;
        const win::LSTATUS rc =
            win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ | kProductRegistryView, &key);
        if (rc != win::ERROR_SUCCESS) {
            NotThere(path, rc);
            return;
        }
        lines_.push_back("[HKEY_LOCAL_MACHINE\\" + path + "] (32-bit view)");
        for (win::DWORD i = 0;; ++i) {
            std::string name;
            win::DWORD type = 0, size = 0;
            std::vector<unsigned char> data;
            if (!ReadValue(key, i, &name, &type, &data, &size)) break;
            lines_.push_back(ValueLine(name, type, data, size));
        }
        lines_.emplace_back();
        std::vector<std::string> subkeys;
        for (win::DWORD i = 0; withSubkeys; ++i) {
            char name[256];
            win::DWORD size = sizeof name;
            if (win::RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != win::ERROR_SUCCESS) break;
            subkeys.emplace_back(name, size);
        }
        win::RegCloseKey(key);
        for (const std::string& subkey : subkeys) Key(path + "\\" + subkey, true);
    }

    // One value of a key.
    void Value(const std::string& path, const std::string& valueName) {
        win::HKEY key = nullptr;
        win::LSTATUS rc = win::RegOpenKeyExA(win::HKEY_LOCAL_MACHINE, path.c_str(), 0, win::KEY_READ | kProductRegistryView, &key);
        if (rc != win::ERROR_SUCCESS) {
            NotThere(path, rc);
            return;
        }
        win::DWORD type = 0, size = 0;
        rc = win::RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size);
        std::vector<unsigned char> data(size + 1, 0);
        if (rc == win::ERROR_SUCCESS) rc = win::RegQueryValueExA(key, valueName.c_str(), nullptr, &type, data.data(), &size);
        win::RegCloseKey(key);
        if (rc != win::ERROR_SUCCESS) {
            NotThere(path + " value " + valueName, rc);
            return;
        }
        lines_.push_back("[HKEY_LOCAL_MACHINE\\" + path + "] (32-bit view)");
        lines_.push_back(ValueLine(valueName, type, data, size));
        lines_.emplace_back();
    }

    void Write() { bundle_.WriteText("registry.txt", lines_); }

private:
    // The i-th value; false at the end or when it cannot be read.
    static bool ReadValue(win::HKEY key, win::DWORD index, std::string* name, win::DWORD* type,
                          std::vector<unsigned char>* data, win::DWORD* size) {
        std::vector<char> nameBuffer(16384);
        win::DWORD nameSize = static_cast<win::DWORD>(nameBuffer.size());
        *size = 0;
        if (win::RegEnumValueA(key, index, nameBuffer.data(), &nameSize, nullptr, type, nullptr, size) != win::ERROR_SUCCESS)
            return false;
        name->assign(nameBuffer.data(), nameSize);
        data->assign(*size + 1, 0);
        nameSize = static_cast<win::DWORD>(nameBuffer.size());
        return win::RegEnumValueA(key, index, nameBuffer.data(), &nameSize, nullptr, type, data->data(), size) ==
               win::ERROR_SUCCESS;
    }

    void NotThere(const std::string& what, win::LSTATUS rc) {
        const std::string why = rc == win::ERROR_FILE_NOT_FOUND ? "not in the registry (32-bit view)"
                                                                : "cannot be read (error " + std::to_string(rc) + ")";
        lines_.push_back("[HKEY_LOCAL_MACHINE\\" + what + "] " + why);
        lines_.emplace_back();
        bundle_.Missing("registry HKEY_LOCAL_MACHINE\\" + what, why);
    }

    BundleFolder& bundle_;
    std::vector<std::string> lines_;
};

}  // namespace

void WriteRegistryText(BundleFolder& bundle) {
    RegistryText text(bundle);
    text.Key(kProductKey, true);
    text.Key(kUninstallKey, false);
    text.Value(kRunKey, kRunValueName);
    text.Write();
}

}  // namespace installer
