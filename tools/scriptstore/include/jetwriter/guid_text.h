// GUIDs in the registry-style text form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}".
#pragma once

#include <string>
#include <string_view>

namespace jetwriter {

std::string NewGuidText();  // random (version 4), upper-case hex
bool IsGuidText(std::string_view text);

}  // namespace jetwriter
