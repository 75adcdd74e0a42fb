#include "shell/fonts.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <string>

namespace installer {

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

// The installer draws every text in one face. A font configuration that holds only that face
// spares the start-up the scan and matching over every font of the system (each new size
// would be matched against all of them). Without a face file the system's setup is used.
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

void SetupFonts() {
    static bool done = false;
    if (done) return;
    done = true;
    static const std::string face = UseOwnFontConfiguration();
    fl_open_display();
    // The leading blank tells FLTK's Xft layer "regular"; 'B' asks for bold.
    static const std::string regular = " " + face, bold = "B" + face;
    Fl::set_font(FL_HELVETICA, regular.c_str());
    Fl::set_font(FL_HELVETICA_BOLD, bold.c_str());
    Fl::set_font(FL_COURIER, regular.c_str());
    Fl::set_font(FL_TIMES, regular.c_str());
}

}  // namespace installer

// The toolkit keeps every font it opened, with the font library's caches, for the life of the
// process and never releases them; a leak checker (sanitizer builds) is told so. The hook is
// only looked up by the leak checker.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libXft.so\n";
}
