// The registry calls are the system's; an HKEY of the platform is the system's HKEY.
#include "platform/registry.h"

#include "system_calls.h"

// The system's names of the predefined keys are macros; the platform's are constants.
#undef HKEY_CLASSES_ROOT
#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE

namespace win {

namespace {

::HKEY Sys(HKEY key) { return reinterpret_cast<::HKEY>(key); }
// Sys and Ours change the pointer type and nothing else. No key is opened or duplicated, so both
// forms name one handle and it is closed once.
HKEY Ours(::HKEY key) { return reinterpret_cast<HKEY>(key); }

}  // namespace

// The cast through LONG makes the number negative, so a 64-bit build extends its sign: 0x80000000
// becomes 0xFFFFFFFF80000000, the handle value the system expects. Without it the upper half would
// be zero.
const HKEY HKEY_CLASSES_ROOT = Ours(((::HKEY)(ULONG_PTR)((LONG)0x80000000)));
const HKEY HKEY_CURRENT_USER = Ours(((::HKEY)(ULONG_PTR)((LONG)0x80000001)));
const HKEY HKEY_LOCAL_MACHINE = Ours(((::HKEY)(ULONG_PTR)((LONG)0x80000002)));

// The key and the disposition arrive in locals of the system's types and are copied out on
// success. The disposition tells a newly created key from one that was already there. The caller
// closes the key with RegCloseKey.
LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options, REGSAM access,
                        void* securityAttributes, HKEY* result, DWORD* disposition) {
    ::HKEY opened = nullptr;
    ::DWORD how = 0;
    LSTATUS status = ::RegCreateKeyExA(Sys(key), subKey, reserved, className, options, access,
                                       static_cast<LPSECURITY_ATTRIBUTES>(securityAttributes), &opened, &how);
    if (status == ERROR_SUCCESS) {
        if (result != nullptr) *result = Ours(opened);
        sys::Store(disposition, how);
    }
    return status;
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, REGSAM access, HKEY* result) {
    ::HKEY opened = nullptr;
    LSTATUS status = ::RegOpenKeyExA(Sys(key), subKey, options, access, &opened);
    // On failure *result keeps its old value, so callers must go by the status and not by the
    // handle.
    if (status == ERROR_SUCCESS && result != nullptr) *result = Ours(opened);
    return status;
}

// dataSize carries the buffer's capacity in and the value's length out. For a 10-byte value and a
// 4-byte buffer the status is ERROR_MORE_DATA and *dataSize becomes 10, so the caller can retry
// with enough room. The unnamed reserved parameter is ignored.
LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
    ::DWORD kind = 0;
    ::DWORD size = dataSize != nullptr ? *dataSize : 0;
    // A missing dataSize is passed on as null, not as a pointer to zero, so that the system sees
    // what the caller left out.
    LSTATUS status = ::RegQueryValueExA(Sys(key), valueName, nullptr, &kind, data, dataSize != nullptr ? &size : nullptr);
    // ERROR_MORE_DATA has to store as well, because the needed size is what the caller wants from
    // it.
    if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        sys::Store(type, kind);
        sys::Store(dataSize, size);
    }
    return status;
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD dataSize) {
    return ::RegSetValueExA(Sys(key), valueName, reserved, type, data, dataSize);
}

// nameSize goes in as the capacity with the terminator and comes back as the length without it:
// 256 in, 3 out for a key named "Run". A loop over the indexes must therefore set it again before
// each call.
LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD*, LPSTR className,
                      DWORD* classSize, void* lastWriteTime) {
    ::DWORD nameLength = nameSize != nullptr ? *nameSize : 0;
    ::DWORD classLength = classSize != nullptr ? *classSize : 0;
    LSTATUS status = ::RegEnumKeyExA(Sys(key), index, name, &nameLength, nullptr, className,
                                     classSize != nullptr ? &classLength : nullptr,
                                     static_cast<::FILETIME*>(lastWriteTime));
    // The two lengths are copied back whatever the status is; Store skips a null pointer.
    sys::Store(nameSize, nameLength);
    sys::Store(classSize, classLength);
    return status;
}

// The name length behaves as in RegEnumKeyExA, and type, data and dataSize as in RegQueryValueExA.
// Both sizes need setting again for each index.
LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, DWORD* valueNameSize, DWORD*, DWORD* type,
                      BYTE* data, DWORD* dataSize) {
    ::DWORD nameLength = valueNameSize != nullptr ? *valueNameSize : 0;
    ::DWORD kind = 0;
    ::DWORD size = dataSize != nullptr ? *dataSize : 0;
    LSTATUS status = ::RegEnumValueA(Sys(key), index, valueName, &nameLength, nullptr, &kind, data,
                                     dataSize != nullptr ? &size : nullptr);
    sys::Store(valueNameSize, nameLength);
    if (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        sys::Store(type, kind);
        sys::Store(dataSize, size);
    }
    return status;
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) { return ::RegDeleteValueA(Sys(key), valueName); }
// Removes a key that has no subkeys; RegDeleteTreeA is the call that takes the subkeys along.
LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) { return ::RegDeleteKeyA(Sys(key), subKey); }
LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) { return ::RegDeleteTreeA(Sys(key), subKey); }

// The slots of n follow the order of the out-parameters, from classSize in n[0] to
// securityDescriptorSize in n[7]. Only n[0] is also an input, and the other slots start at zero. A
// new out-value needs its slot both in the call and in the Store list.
LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR className, DWORD* classSize, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                         DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                         DWORD* securityDescriptorSize, void* lastWriteTime) {
    ::DWORD n[8] = {classSize != nullptr ? *classSize : 0};
    LSTATUS status = ::RegQueryInfoKeyA(Sys(key), className, classSize ? &n[0] : nullptr, nullptr, &n[1], &n[2],
                                        &n[3], &n[4], &n[5], &n[6], &n[7], static_cast<::FILETIME*>(lastWriteTime));
    if (status == ERROR_SUCCESS) {
        sys::Store(classSize, n[0]);
        sys::Store(subKeys, n[1]);
        sys::Store(maxSubKeyLen, n[2]);
        sys::Store(maxClassLen, n[3]);
        sys::Store(values, n[4]);
        sys::Store(maxValueNameLen, n[5]);
        sys::Store(maxValueLen, n[6]);
        sys::Store(securityDescriptorSize, n[7]);
    }
    return status;
}

LSTATUS RegCloseKey(HKEY key) { return ::RegCloseKey(Sys(key)); }

}  // namespace win
