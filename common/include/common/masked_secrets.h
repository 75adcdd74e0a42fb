// The built-in passwords kept out of every log: the package password and the database password
// (common/build_settings.h).
#pragma once

#include <string>

namespace common {

// The text (UTF-8, or GBK: neither hides an ASCII byte inside a Chinese character) with every
// occurrence of a built-in password replaced by "****".
std::string MaskSecrets(std::string text);

}  // namespace common
