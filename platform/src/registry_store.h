// The hives on disk: one REGEDIT4 file per hive in the machine root, shared by every process of
// the machine.
//
// Reading takes the file as it is (a writer replaces it by rename, so a reader always sees a
// whole file) and keeps the parsed tree until the file changes. A change is a read-modify-write
// under the machine lock: the current file is read again when another process replaced it, the
// change is applied, and the new text goes to a temporary file that is synced and renamed over
// the old one. A damaged file is never written over: every call touching its hive fails with
// ERROR_REGISTRY_CORRUPT until a person mends it.
#pragma once

#include <functional>
#include <string>

#include "platform/win_types.h"
#include "registry_hive.h"

namespace win::registry {

enum class HiveId { LocalMachine, CurrentUser };

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
const char* HiveRootName(HiveId hive);

// Host path of the hive's file in the current machine root.
std::string HiveFile(HiveId hive);

// Runs read with the current tree; its result is returned, or the hive's own error.
// read must not call back into the store.
LONG ReadHive(HiveId hive, const std::function<LONG(const Key& root)>& read);

// Runs change on the current tree under the machine lock. When it returns ERROR_SUCCESS with
// *changed set, the tree is written back; a failed write gives ERROR_CANTWRITE and the file
// stays as it was. change must leave the tree as it found it when it fails.
LONG ChangeHive(HiveId hive, const std::function<LONG(Key& root, bool* changed)>& change);

}  // namespace win::registry
