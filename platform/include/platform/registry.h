// The registry: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER, persisted in the machine root as
// REGEDIT4 text (one file per hive), written atomically under the machine lock so that several
// programs of the machine can change it at once without losing a value. Key and value names
// match without regard to letter case and keep the spelling they were created with.
#pragma once

#include <utility>

#include "platform/win_types.h"

namespace win {

struct RegKey;  // the open-key object behind an HKEY
using HKEY = RegKey*;
using REGSAM = DWORD;
using LSTATUS = LONG;

// Predefined root keys.
extern const HKEY HKEY_CLASSES_ROOT;   // an alias of HKEY_LOCAL_MACHINE\SOFTWARE\Classes
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

// Access rights and options (accepted; access is not enforced).
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// All calls return ERROR_SUCCESS or a Windows error code (they do not set GetLastError).
// A damaged hive file gives ERROR_REGISTRY_CORRUPT and is left as it is.
// Handles: ERROR_INVALID_HANDLE for a null or closed handle; ERROR_KEY_DELETED when the key an
// open handle names was deleted meanwhile (by any process); a handle names its key by path, so a
// key created again under the same name is usable through it. A subKey starting with a backslash
// gives ERROR_BAD_PATHNAME, as on Windows; doubled or trailing backslashes are ignored. Key names
// of more than 255 bytes, with control characters, or ending in a lone GBK lead byte, and value
// names that the hive file could not hold (a lone lead byte before a quote or a line break), give
// ERROR_INVALID_PARAMETER. Access rights and the 32/64-bit views are not enforced: one view.

// Opens or creates a key and its missing parents; disposition tells which.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                        void* securityAttributes, HKEY* result, DWORD* disposition);
// Opens an existing key (ERROR_FILE_NOT_FOUND when missing). An empty or null subKey opens the key itself.
LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result);
// Reads a value; null name or "" is the default value. data null asks the size only; a buffer too
// small gives ERROR_MORE_DATA with *dataSize set to the size needed. REG_SZ data include the NUL.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize);
// Writes a value of the given type (REG_SZ and REG_EXPAND_SZ data should include the NUL; a missing
// NUL is added). Every change is written to the hive file before the call returns.
LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize);
// Enumerates subkeys in name order (ERROR_NO_MORE_ITEMS past the end); *nameSize in: buffer
// size, out: name length without the NUL; a name that does not fit gives ERROR_MORE_DATA.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, LPSTR className,
                      DWORD* classSize, void* lastWriteTime);
// Enumerates values in the order they were created; names as RegEnumKeyExA, data as RegQueryValueExA.
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, DWORD* valueNameSize, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* dataSize);
LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName);
// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED otherwise, as Windows does).
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey);
// Deletes a key with everything below it; a null subKey deletes the key's values and subkeys
// but keeps the key. The root of a hive cannot be deleted (ERROR_ACCESS_DENIED).
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey);
// Counts and longest sizes of a key's subkeys and values (names without the NUL, data in bytes).
// Keys have no class and no security descriptor here: those sizes are 0; lastWriteTime is not
// touched. Any out-pointer may be null.
LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR className, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                         DWORD* maxValueLen, DWORD* securityDescriptorSize, void* lastWriteTime);
// Releases an open key; predefined keys may be closed and stay usable.
LSTATUS RegCloseKey(HKEY key);

// Owns an open key and closes it when the scope ends.
class ScopedKey {
public:
    ScopedKey() = default;
    explicit ScopedKey(HKEY key) : key_(key) {}
    ~ScopedKey() { reset(); }
    ScopedKey(ScopedKey&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}
    ScopedKey& operator=(ScopedKey&& other) noexcept {
        if (this != &other) {
            reset();
            key_ = std::exchange(other.key_, nullptr);
        }
        return *this;
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    HKEY get() const { return key_; }
    // For the result argument of RegOpenKeyExA/RegCreateKeyExA; closes what was held.
    HKEY* put() {
        reset();
        return &key_;
    }
    void reset() {
        if (key_) RegCloseKey(key_);
        key_ = nullptr;
    }
    explicit operator bool() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

}  // namespace win
