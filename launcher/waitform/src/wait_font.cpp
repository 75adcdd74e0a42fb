#include "wait_font.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace launcher {

namespace {

// Where Debian's fonts-wqy-zenhei puts the face.
const char* const kFaceFile = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// The window draws one line in one face: a font configuration holding only that face spares
// the start-up a scan of every font of the system. Without the face file the system's own
// configuration is used.
void UseOwnFontConfiguration() {
    if (access(kFaceFile, R_OK) != 0) return;
    FcConfig* config = FcConfigCreate();
    if (config == nullptr) return;
    if (FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kFaceFile)) && FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);  // the current configuration keeps its own reference
        return;
    }
    FcConfigDestroy(config);
}

}  // namespace

void SetupWaitFont() {
    UseOwnFontConfiguration();
    // The leading blank tells FLTK's Xft layer "regular".
    Fl::set_font(kInfoFont, " WenQuanYi Zen Hei");
}

}  // namespace launcher
