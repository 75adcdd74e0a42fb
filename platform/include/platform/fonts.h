// The face the programs draw Chinese text in. The programs were drawn in SimSun (宋体); a
// machine without it gets another face of its own that holds the Chinese characters.
#pragma once

namespace win {

// The face's family name (UTF-8, as the toolkit takes it); nullptr when the machine has no
// face for Chinese text at all (the toolkit's default is then used).
const char* ChineseFaceName();

}  // namespace win
