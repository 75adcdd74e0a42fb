// REGEDIT4 text of one hive, as a person reads and edits it:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Example]
//   @="the default value"
//   "Name"="text with \\ and \" escaped"
//   "Count"=dword:0000000a
//   "Data"=hex:01,02,ff
//   "Path"=hex(2):25,00        (REG_EXPAND_SZ), hex(7): REG_MULTI_SZ, hex(N): any other type
//
// Text is GBK bytes. Long hex data may continue on the next line after a trailing backslash.
// Names and strings may also hold \n, \r and \0 escapes, for the few characters that would
// otherwise break a line. Lines starting with ';' are comments.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "registry_hive.h"

namespace win::registry {

struct ParseError {
    std::size_t line = 0;  // 1-based line of the damage
    std::string reason;
};

// Reads hive text whose keys all lie below rootName ("HKEY_LOCAL_MACHINE"). False, with the
// place of the damage, for anything that is not well-formed; root is then incomplete.
bool ParseHive(std::string_view text, std::string_view rootName, Key& root, ParseError* error);

// The text of a hive: every key (also those without values), subkeys in their sorted order,
// values in creation order.
std::string FormatHive(const Key& root, std::string_view rootName);

// True when the value name can be written and read back unchanged (see registry_hive.h).
bool IsStorableValueName(std::string_view name);

}  // namespace win::registry
