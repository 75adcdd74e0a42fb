// Value types and data as reg query shows them and reg add takes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/win_types.h"

namespace winroot::reg {

// "REG_SZ", "REG_DWORD", ...; a type without a name shows as its number ("0x5").
std::string TypeName(win::DWORD type);
// The type of a /t argument (letter case ignored); nothing for an unknown name.
std::optional<win::DWORD> TypeFromName(std::string_view name);

// The data as one line of text (GBK): strings up to their NUL, REG_MULTI_SZ items joined with
// "\0", numbers as 0x.., everything else as upper-case hex digits.
std::string DisplayData(win::DWORD type, const std::string& data);

// The bytes that /d text (GBK) stands for: strings get their NUL, REG_MULTI_SZ items are split
// at separator, numbers are decimal or 0x hex (empty text is 0; a REG_QWORD also takes a
// negative decimal, "-1" being all ones), binary data is hex digits (an odd count taken
// with a leading 0). Nothing, with the
// reason in *error, when the text does not fit the type.
std::optional<std::string> DataFromText(win::DWORD type, const std::string& text, const std::string& separator,
                                        std::string* error);

}  // namespace winroot::reg
