// Reading the credential values of conf\config.ini back: pairs of hexadecimal digits, each the
// plain byte combined with one byte of the shared key.
#pragma once

#include <string>

namespace dbupgrade {

// The plain text of a stored value. Never fails: a pair that is not two hexadecimal digits
// gives nothing but still uses up its key byte, and a last odd character is ignored.
std::string DecodeConfigValue(const std::string& stored);

}  // namespace dbupgrade
