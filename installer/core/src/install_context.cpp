#include "installer/install_context.h"

#include "platform/gbk.h"

namespace installer {

std::string ShortCompanyName;
std::string DefaultInstallDir;
std::string DbServiceName;

std::string AddTrailingBackslash(const std::string& text) {
    // Walk the text by characters so the trail byte of a double-byte character is not taken
    // for a backslash.
    bool endsInBackslash = false;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t len = win::text::CharLength(text, i);
        endsInBackslash = (len == 1 && text[i] == '\\');
        i += len;
    }
    return endsInBackslash ? text : text + "\\";
}

std::string InstallContext::InstallDir() const { return AddTrailingBackslash(PathBoxText ? PathBoxText() : ""); }

}  // namespace installer
