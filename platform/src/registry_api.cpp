/*
 * Serves the registry calls from hive trees held by the registry store. Apart from RegCloseKey,
 * each call runs inside Guarded, turns its HKEY into a private RegKey copy with Resolve, checks
 * its arguments and passes a callback to ReadHive or ChangeHive, which finds the key again from
 * the hive root. Change callbacks set *changed only when the tree differs, and that flag decides
 * whether the file is rewritten. The set of open handles is shared state under HandleMutex, which
 * is not held during hive access.
 */
#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/registry.h"
#include "regedit_format.h"
#include "registry_hive.h"
#include "registry_store.h"

namespace win {

using registry::ChangeHive;
using registry::HiveId;
using registry::Key;
using registry::ReadHive;
using registry::Value;

// An open key remembers where it is, not what it was: every use looks the path up in the hive
// as it is now, so a key deleted by another process is noticed.
struct RegKey {
    HiveId hive;
    // Names from the hive root down; an empty path is the root itself. The spelling may differ
    // from the stored one, because FindPath folds case.
    std::vector<std::string> path;
    bool implicit;  // exists without an entry in the file: hive roots and the classes root
};

namespace {

// The addresses of these three objects are the predefined HKEY values. They are not in
// LiveHandles, so they have to be recognised before that set is searched.
RegKey local_machine_key{HiveId::LocalMachine, {}, true};
RegKey current_user_key{HiveId::CurrentUser, {}, true};
RegKey classes_root_key{HiveId::LocalMachine, {}, true};  // its path is added by Resolve

constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr std::size_t kMaxDepth = 512;

std::mutex& HandleMutex() {
    static std::mutex m;
    return m;
}

// Handles made by NewHandle and not yet closed. They are checked by pointer value, so an unknown
// HKEY is refused without being dereferenced.
std::unordered_set<RegKey*>& LiveHandles() {
    static std::unordered_set<RegKey*> handles;
    return handles;
}

bool IsPredefined(HKEY key) { return key == &local_machine_key || key == &current_user_key || key == &classes_root_key; }

// A copy of what an open handle names; nothing for a handle that is not open.
std::optional<RegKey> Resolve(HKEY key) {
    // Must come before the IsPredefined test: classes_root_key has an empty path, and a plain copy
    // of it would name the root of the local machine hive.
    if (key == &classes_root_key) return RegKey{HiveId::LocalMachine, {"SOFTWARE", "Classes"}, true};
    if (IsPredefined(key)) return *key;
    // The lock covers the copy as well as the search, because RegCloseKey deletes the object under
    // the same mutex.
    std::lock_guard<std::mutex> guard(HandleMutex());
    if (key == nullptr || LiveHandles().count(key) == 0) return std::nullopt;
    return *key;
}

HKEY NewHandle(RegKey key) {
    auto* handle = new RegKey(std::move(key));
    std::lock_guard<std::mutex> guard(HandleMutex());
    LiveHandles().insert(handle);
    return handle;
}

LONG CheckKeyName(std::string_view name) {
    if (name.size() > kMaxKeyNameLength || registry::EndsWithLoneLeadByte(name)) return ERROR_INVALID_PARAMETER;
    // The cast keeps GBK bytes from 0x80 up out of this test: where char is signed they would be
    // negative and so count as below 0x20.
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

LONG SplitSubKey(LPCSTR subKey, std::size_t baseDepth, std::vector<std::string>& parts) {
    parts.clear();
    if (subKey == nullptr) return ERROR_SUCCESS;
    // Only a leading backslash is an error. Doubled and trailing ones vanish in SplitKeyPath.
    if (subKey[0] == '\\') return ERROR_BAD_PATHNAME;
    parts = registry::SplitKeyPath(subKey);
    for (const std::string& part : parts)
        if (LONG rc = CheckKeyName(part); rc != ERROR_SUCCESS) return rc;
    // Depth counts from the hive root: below a key at depth 510, two more names pass and three are
    // refused.
    if (baseDepth + parts.size() > kMaxDepth) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

LONG CheckValueName(std::string_view name) {
    if (name.size() > kMaxValueNameLength || !registry::IsStorableValueName(name)) return ERROR_INVALID_PARAMETER;
    return ERROR_SUCCESS;
}

// The key a handle names in the current tree; an implicit key that is not stored yet reads as
// an empty key. Null when the key was deleted.
const Key* LookUp(const Key& root, const RegKey& ref) {
    // Static, because the returned pointer outlives this call.
    static const Key empty;
    const Key* key = registry::FindPath(root, ref.path);
    if (!key && ref.implicit) return &empty;
    return key;
}

// The same for a change: an implicit key is created when it is missing.
Key* LookUpForChange(Key& root, const RegKey& ref, bool* changed) {
    Key* key = registry::FindPath(root, ref.path);
    // Null for an ordinary key tells the caller that it was deleted; a write through an old handle
    // must not bring it back.
    if (key || !ref.implicit) return key;
    key = &root;
    // Only the classes root gets here, since the empty path of a hive root is found at once.
    // AddSubkey reuses existing levels, so with SOFTWARE stored only Classes is new.
    for (const std::string& part : ref.path) key = &key->AddSubkey(part);
    *changed = true;
    return key;
}

// Without a buffer only the size is reported; with a short one, the needed size and
// ERROR_MORE_DATA. For 10 bytes of data and *dataSize of 4, nothing is copied and the caller gets
// 10 back for a retry.
LONG CopyData(const std::string& bytes, BYTE* data, DWORD* dataSize) {
    if (dataSize == nullptr) return ERROR_SUCCESS;
    auto size = static_cast<DWORD>(bytes.size());
    if (data == nullptr) {
        *dataSize = size;
        return ERROR_SUCCESS;
    }
    if (*dataSize < size) {
        *dataSize = size;
        return ERROR_MORE_DATA;
    }
    if (size > 0) std::memcpy(data, bytes.data(), size);
    *dataSize = size;
    return ERROR_SUCCESS;
}

// Copies a name and its NUL when it fits: *size in: buffer size, out: length without the NUL.
LONG CopyName(const std::string& name, LPSTR buffer, DWORD* size) {
    // The NUL needs room too: a 3-byte name takes a *size of at least 4 and gives 3 back. On
    // failure *size is unchanged, so the needed length is not reported.
    if (*size <= name.size()) return ERROR_MORE_DATA;
    std::memcpy(buffer, name.data(), name.size());
    buffer[name.size()] = '\0';
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// Turns exceptions into error codes so that none leaves the API. ReadHive and ChangeHive catch
// their own, so this covers the work around them, such as copying paths and making handles.
template <typename Body>
LONG Guarded(Body body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    } catch (...) {
        return ERROR_CANTREAD;
    }
}

}  // namespace

const HKEY HKEY_CLASSES_ROOT = &classes_root_key;
const HKEY HKEY_CURRENT_USER = &current_user_key;
const HKEY HKEY_LOCAL_MACHINE = &local_machine_key;

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM, void*, HKEY* result,
                        DWORD* disposition) {
    return Guarded([&]() -> LONG {
        if (result == nullptr) return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        std::optional<RegKey> ref = Resolve(key);
        if (!ref) return ERROR_INVALID_HANDLE;
        std::vector<std::string> parts;
        if (LONG rc = SplitSubKey(subKey, ref->path.size(), parts); rc != ERROR_SUCCESS) return rc;
        // Once one level is new, the levels below it are new too, so the outcome describes the
        // last key: with A stored, A\B\C creates B and C and reports a new key.
        DWORD outcome = REG_OPENED_EXISTING_KEY;
        LONG rc = ChangeHive(ref->hive, [&](Key& root, bool* changed) -> LONG {
            Key* k = LookUpForChange(root, *ref, changed);
            if (!k) return ERROR_KEY_DELETED;
            for (const std::string& part : parts) {
                bool created = false;
                k = &k->AddSubkey(part, &created);
                if (created) outcome = REG_CREATED_NEW_KEY;
            }
            // Opening an existing key leaves the flag as LookUpForChange set it, so normally no
            // file is written.
            if (outcome == REG_CREATED_NEW_KEY) *changed = true;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
        // A key below an implicit one has to be stored, so the mark carries over only when the
        // same key is opened again. Otherwise a deleted key would read as empty.
        RegKey opened{ref->hive, ref->path, ref->implicit && parts.empty()};
        opened.path.insert(opened.path.end(), parts.begin(), parts.end());
        *result = NewHandle(std::move(opened));
        if (disposition) *disposition = outcome;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, REGSAM, HKEY* result) {
    return Guarded([&]() -> LONG {
        if (result == nullptr) return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        std::optional<RegKey> ref = Resolve(key);
        if (!ref) return ERROR_INVALID_HANDLE;
        std::vector<std::string> parts;
        if (LONG rc = SplitSubKey(subKey, ref->path.size(), parts); rc != ERROR_SUCCESS) return rc;
        // Only checks that the path exists, creating nothing. The pointers found here are not
        // kept, as a later change or reload of the hive may free those keys.
        LONG rc = ReadHive(ref->hive, [&](const Key& root) -> LONG {
            const Key* k = LookUp(root, *ref);
            if (!k) return ERROR_KEY_DELETED;
            for (const std::string& part : parts) {
                k = k->FindSubkey(part);
                if (!k) return ERROR_FILE_NOT_FOUND;
            }
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
        RegKey opened{ref->hive, ref->path, ref->implicit && parts.empty()};
        opened.path.insert(opened.path.end(), parts.begin(), parts.end());
        *result = NewHandle(std::move(opened));
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR valueName, DWORD* reserved, DWORD* type, BYTE* data, DWORD* dataSize) {
    return Guarded([&]() -> LONG {
        std::optional<RegKey> ref = Resolve(key);
        if (!ref) return ERROR_INVALID_HANDLE;
        if (reserved != nullptr || (data != nullptr && dataSize == nullptr)) return ERROR_INVALID_PARAMETER;
        std::string_view name = valueName ? valueName : "";
        return ReadHive(ref->hive, [&](const Key& root) -> LONG {
            const Key* k = LookUp(root, *ref);
            if (!k) return ERROR_KEY_DELETED;
            const Value* v = k->FindValue(name);
            if (!v) return ERROR_FILE_NOT_FOUND;
            // Set before the copy, so the caller learns the type even when CopyData returns
            // ERROR_MORE_DATA.
            if (type) *type = v->type;
            return CopyData(v->data, data, dataSize);
        });
    });
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
    return Guarded([&]() -> LONG {
        std::optional<RegKey> ref = Resolve(key);
        if (!ref) return ERROR_INVALID_HANDLE;
        if (data == nullptr && dataSize != 0) return ERROR_INVALID_PARAMETER;
        std::string_view name = valueName ? valueName : "";
        if (LONG rc = CheckValueName(name); rc != ERROR_SUCCESS) return rc;
        std::string bytes = dataSize ? std::string(reinterpret_cast<const char*>(data), dataSize) : std::string();
        // These strings are stored with a closing NUL even when the caller's size leaves it out:
        // "ab" with size 2 becomes 3 bytes, and no data becomes a single NUL. Other types are kept
        // as given.
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && (bytes.empty() || bytes.back() != '\0')) bytes += '\0';
        return ChangeHive(ref->hive, [&](Key& root, bool* changed) -> LONG {
            Key* k = LookUpForChange(root, *ref, changed);
            if (!k) return ERROR_KEY_DELETED;
            const Value* existing = k->FindValue(name);
            // Setting what is already there does not rewrite the file. The NUL was added before
            // this comparison, so repeating a call with unterminated text matches too.
            if (existing && existing->type == type && existing->data == bytes) return ERROR_SUCCESS;
            k->SetValue(name, type, std::move(bytes));
            *changed = true;
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* nameSize, DWORD* reserved, LPSTR className,
                      DWORD* classSize, void*) {
    return Guarded([&]() -> LONG {
        std::optional<RegKey> ref = Resolve(key);
        if (!ref) return ERROR_INVALID_HANDLE;
        if (name == nullptr || nameSize == nullptr || reserved != nullptr) return ERROR_INVALID_PARAMETER;
        return ReadHive(ref->hive, [&](const Key& root) -> LONG {
            const Key* k = LookUp(root, *ref);
            if (!k) return ERROR_KEY_DELETED;
            // The index follows the sorted folded names of the tree as it is now. Deleting a
            // subkey moves the later ones down, so a caller that deletes while counting upwards
            // skips keys.
            if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
            auto it = k->subkeys.begin();
            std::advance(it, index);
            if (LONG rc = CopyName(it->second->name, name, nameSize); rc != ERROR_SUCCESS) return rc;
            if (className && classSize && *classSize > 0) className[0] = '\0';
            if (classSize) *classSize = 0;
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR valueName, DWORD* valueNameSize, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* dataSize) {
    return Guarded([&]() -> LONG {
        std::optional<RegKey> ref = Resolve(key);
        if (!ref) return ERROR_INVALID_HANDLE;
        if (valueName == nullptr || valueNameSize == nullptr || reserved != nullptr ||
            (data != nullptr && dataSize == nullptr))
            return ERROR_INVALID_PARAMETER;
        return ReadHive(ref->hive, [&](const Key& root) -> LONG {
            const Key* k = LookUp(root, *ref);
            if (!k) return ERROR_KEY_DELETED;
            if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
            const Value& v = k->values[index];
            // The name is copied before the data. If CopyData then returns ERROR_MORE_DATA,
            // *valueNameSize already holds the name's length, so a retry has to set it to the
            // buffer size again.
            if (LONG rc = CopyName(v.name, valueName, valueNameSize); rc != ERROR_SUCCESS) return rc;
            if (type) *type = v.type;
            return CopyData(v.data, data, dataSize);
        });
    });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR valueName) {
    return Guarded([&]() -> LONG {
        std::optional<RegKey> ref = Resolve(key);
        if (!ref) return ERROR_INVALID_HANDLE;
        std::string_view name = valueName ? valueName : "";
        return ChangeHive(ref->hive, [&](Key& root, bool* changed) -> LONG {
            // Not LookUpForChange, since a delete must not create a missing classes root. Such a
            // key has no values, hence ERROR_FILE_NOT_FOUND.
            Key* k = registry::FindPath(root, ref->path);
            if (!k) return ref->implicit ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
            if (!k->RemoveValue(name)) return ERROR_FILE_NOT_FOUND;
            *changed = true;
            return ERROR_SUCCESS;
        });
    });
}

namespace {

// Deletes subKey below key: the whole tree, or (without tree) only a key without subkeys.
// A null subKey with tree empties the key itself.
LONG DeleteKey(HKEY key, LPCSTR subKey, bool tree) {
    std::optional<RegKey> ref = Resolve(key);
    if (!ref) return ERROR_INVALID_HANDLE;
    if (subKey == nullptr && !tree) return ERROR_INVALID_PARAMETER;
    std::vector<std::string> parts;
    if (LONG rc = SplitSubKey(subKey, ref->path.size(), parts); rc != ERROR_SUCCESS) return rc;
    // Null and "" part ways here: null empties the key but keeps it, while "" gives no parts and
    // makes the handle's own key the target.
    bool wholeKey = subKey != nullptr;
    // The hive roots and the classes root are not for deleting, nor for emptying.
    if (parts.empty() && ref->implicit) return ERROR_ACCESS_DENIED;
    // Has at least one name: an implicit base got past the check above only with parts, and other
    // handles have a path of their own. The target.end() - 1 below relies on this.
    std::vector<std::string> target = ref->path;
    target.insert(target.end(), parts.begin(), parts.end());
    return ChangeHive(ref->hive, [&](Key& root, bool* changed) -> LONG {
        Key* base = registry::FindPath(root, ref->path);
        if (!base) return ref->implicit ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        if (!wholeKey) {
            if (base->subkeys.empty() && base->values.empty()) return ERROR_SUCCESS;
            base->subkeys.clear();
            base->values.clear();
            *changed = true;
            return ERROR_SUCCESS;
        }
        // The parent holds the entry to remove. For base SOFTWARE and subKey A\B the target is
        // SOFTWARE, A, B and the parent path SOFTWARE, A.
        std::vector<std::string> parentPath(target.begin(), target.end() - 1);
        Key* parent = registry::FindPath(root, parentPath);
        Key* victim = parent ? parent->FindSubkey(target.back()) : nullptr;
        if (!victim) return ERROR_FILE_NOT_FOUND;
        // Refused before anything is altered, because ChangeHive keeps the cached tree when a
        // callback returns an error.
        if (!tree && !victim->subkeys.empty()) return ERROR_ACCESS_DENIED;
        // Takes the whole subtree along. Open handles into it report ERROR_KEY_DELETED on use,
        // unless their path is created again.
        parent->RemoveSubkey(target.back());
        *changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR subKey) {
    return Guarded([&]() -> LONG { return DeleteKey(key, subKey, false); });
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR subKey) {
    return Guarded([&]() -> LONG { return DeleteKey(key, subKey, true); });
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR className, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLen, DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen,
                         DWORD* maxValueLen, DWORD* securityDescriptorSize, void*) {
    return Guarded([&]() -> LONG {
        std::optional<RegKey> ref = Resolve(key);
        if (!ref) return ERROR_INVALID_HANDLE;
        if (reserved != nullptr) return ERROR_INVALID_PARAMETER;
        return ReadHive(ref->hive, [&](const Key& root) -> LONG {
            const Key* k = LookUp(root, *ref);
            if (!k) return ERROR_KEY_DELETED;
            // Name lengths are in bytes without the NUL, so a buffer for the enumeration calls
            // needs one more: 6 for a longest name of 5. A key without entries reports 0.
            std::size_t longestKey = 0, longestName = 0, longestData = 0;
            for (const auto& entry : k->subkeys) longestKey = std::max(longestKey, entry.second->name.size());
            for (const Value& v : k->values) {
                longestName = std::max(longestName, v.name.size());
                longestData = std::max(longestData, v.data.size());
            }
            if (className && classSize && *classSize > 0) className[0] = '\0';
            if (classSize) *classSize = 0;
            if (subKeys) *subKeys = static_cast<DWORD>(k->subkeys.size());
            if (maxSubKeyLen) *maxSubKeyLen = static_cast<DWORD>(longestKey);
            if (maxClassLen) *maxClassLen = 0;
            if (values) *values = static_cast<DWORD>(k->values.size());
            if (maxValueNameLen) *maxValueNameLen = static_cast<DWORD>(longestName);
            if (maxValueLen) *maxValueLen = static_cast<DWORD>(longestData);
            if (securityDescriptorSize) *securityDescriptorSize = 0;
            return ERROR_SUCCESS;
        });
    });
}

LSTATUS RegCloseKey(HKEY key) {
    // Predefined keys are global objects and must not reach the delete below.
    if (IsPredefined(key)) return ERROR_SUCCESS;
    std::lock_guard<std::mutex> guard(HandleMutex());
    // Erasing and deleting under one lock means that Resolve in another thread either copies the
    // object first or no longer finds it.
    if (key == nullptr || LiveHandles().erase(key) == 0) return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

}  // namespace win
