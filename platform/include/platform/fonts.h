// The face the programs draw Chinese text in. The programs were drawn in SimSun (宋体); a
// machine without it gets another face of its own that holds the Chinese characters.
#pragma once

namespace win {

// The face's family name (UTF-8, as the toolkit takes it); nullptr when the machine has no
// face for Chinese text at all (the toolkit's default is then used). On the stand-in machine the
// first call also makes a font configuration holding only that face current: the programs draw
// every text in it, and the toolkit is spared matching each new size against every font of the
// system. Call it before the toolkit opens its fonts.
const char* ChineseFaceName();

}  // namespace win
