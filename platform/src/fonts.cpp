#include "platform/fonts.h"

#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace win {

namespace {

struct Face {
    const char* file;  // where the Debian package puts it
    const char* name;
};

// The Song-style face first: its look and its line height (14 pixels at 13) are those of 宋体,
// so every message fits its dialog's box as the layout intends. The sans face only where the
// first is missing.
const Face kFaces[] = {
    {"/usr/share/fonts/truetype/arphic/uming.ttc", "AR PL UMing CN"},      // fonts-arphic-uming
    {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "WenQuanYi Zen Hei"},  // fonts-wqy-zenhei
};

// Bold from a face that has no bold cut: let the rasteriser embolden it.
const char* const kSyntheticBold =
    "<?xml version=\"1.0\"?><fontconfig><match target=\"font\">"
    "<test name=\"weight\" compare=\"less_eq\"><const>medium</const></test>"
    "<test target=\"pattern\" name=\"weight\" compare=\"more_eq\"><const>bold</const></test>"
    "<edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>"
    "<edit name=\"weight\" mode=\"assign\"><const>bold</const></edit>"
    "</match></fontconfig>";

const char* UseOwnFontConfiguration() {
    for (const Face& face : kFaces) {
        if (access(face.file, R_OK) != 0) continue;
        FcConfig* config = FcConfigCreate();
        if (!config) return face.name;
        if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSyntheticBold), FcFalse) ||
            !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(face.file)) ||
            !FcConfigSetCurrent(config)) {
            FcConfigDestroy(config);
            return face.name;
        }
        FcConfigDestroy(config);  // the current configuration keeps its own reference
        return face.name;
    }
    return kFaces[0].name;
}

}  // namespace

const char* ChineseFaceName() {
    static const char* const face = UseOwnFontConfiguration();
    return face;
}

}  // namespace win
