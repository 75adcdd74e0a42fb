#include "wait_font.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <string>

namespace launcher {

namespace {

struct Face {
    const char* file;  // where the Debian package puts it
    const char* name;
};

// The Song-style face of 宋体 first (the installer draws in it too); the sans face only where the
// first is missing.
const Face kFaces[] = {
    {"/usr/share/fonts/truetype/arphic/uming.ttc", "AR PL UMing CN"},      // fonts-arphic-uming
    {"/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc", "WenQuanYi Zen Hei"},  // fonts-wqy-zenhei
};

// The window draws one line in one face: a font configuration holding only that face spares
// the start-up a scan of every font of the system. Without a face file the system's own
// configuration is used.
const char* UseOwnFontConfiguration() {
    for (const Face& face : kFaces) {
        if (access(face.file, R_OK) != 0) continue;
        FcConfig* config = FcConfigCreate();
        if (config == nullptr) return face.name;
        if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(face.file)) && FcConfigSetCurrent(config)) {
            FcConfigDestroy(config);  // the current configuration keeps its own reference
            return face.name;
        }
        FcConfigDestroy(config);
        return face.name;
    }
    return kFaces[0].name;
}

}  // namespace

void SetupWaitFont() {
    // The leading blank tells FLTK's Xft layer "regular".
    static const std::string regular = std::string(" ") + UseOwnFontConfiguration();
    Fl::set_font(kInfoFont, regular.c_str());
}

}  // namespace launcher
