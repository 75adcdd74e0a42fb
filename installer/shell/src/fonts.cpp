#include "shell/fonts.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

namespace installer {

namespace {

// Where Debian's fonts-wqy-zenhei puts the face.
const char* const kFaceFile = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";

// Bold from a face that has no bold cut: let the rasteriser embolden it.
const char* const kSyntheticBold =
    "<?xml version=\"1.0\"?><fontconfig><match target=\"font\">"
    "<test name=\"weight\" compare=\"less_eq\"><const>medium</const></test>"
    "<test target=\"pattern\" name=\"weight\" compare=\"more_eq\"><const>bold</const></test>"
    "<edit name=\"embolden\" mode=\"assign\"><bool>true</bool></edit>"
    "<edit name=\"weight\" mode=\"assign\"><const>bold</const></edit>"
    "</match></fontconfig>";

// The installer draws every text in one face. A font configuration that holds only that face
// spares the start-up the scan and matching over every font of the system (each new size
// would be matched against all of them). Without the face file the system's setup is used.
void UseOwnFontConfiguration() {
    if (access(kFaceFile, R_OK) != 0) return;
    FcConfig* config = FcConfigCreate();
    if (!config) return;
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kSyntheticBold), FcFalse) ||
        !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(kFaceFile)) || !FcConfigSetCurrent(config)) {
        FcConfigDestroy(config);
        return;
    }
    FcConfigDestroy(config);  // the current configuration keeps its own reference
}

}  // namespace

void SetupFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    UseOwnFontConfiguration();
    fl_open_display();
    // The leading blank tells FLTK's Xft layer "regular"; 'B' asks for bold.
    Fl::set_font(FL_HELVETICA, " WenQuanYi Zen Hei");
    Fl::set_font(FL_HELVETICA_BOLD, "BWenQuanYi Zen Hei");
    Fl::set_font(FL_COURIER, " WenQuanYi Zen Hei Mono");
    Fl::set_font(FL_TIMES, " WenQuanYi Zen Hei");
}

}  // namespace installer

// The toolkit keeps every font it opened, with the font library's caches, for the life of the
// process and never releases them; a leak checker (sanitizer builds) is told so. The hook is
// only looked up by the leak checker.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libXft.so\n";
}
