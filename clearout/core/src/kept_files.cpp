#include "clearout/kept_files.h"

#include "platform/gbk.h"

namespace clearout {

bool KeptFile(const std::string& relativePath, bool removeData) {
    const std::string path = win::text::UpperAscii(relativePath);
    if (path.rfind(win::text::UpperAscii(kDataFolder), 0) == 0) return true;
    if (removeData) return false;
    return path == "CONF\\CONFIG.INI" || path == "CONF\\BAKCONFIG.INI" || path == "VELMORAMYSQL\\MY.INI";
}

}  // namespace clearout
