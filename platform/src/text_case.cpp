// Letter case of GBK text, the same on both backends.
#include "platform/gbk.h"

namespace win::text {

std::string UpperAscii(std::string_view gbk) {
    std::string out(gbk);
    for (std::size_t i = 0; i < out.size();) {
        std::size_t len = CharLength(out, i);
        if (len == 1 && out[i] >= 'a' && out[i] <= 'z') out[i] = static_cast<char>(out[i] - 'a' + 'A');
        i += len;
    }
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

}  // namespace win::text
