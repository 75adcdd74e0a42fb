#include "platform/fonts.h"

namespace win {

// The stand-in machine draws with the CJK face of Debian's fonts-wqy-zenhei.
const char* ChineseFaceName() { return "WenQuanYi Zen Hei"; }

}  // namespace win
