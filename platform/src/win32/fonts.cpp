/*
 * Picks a Chinese font by asking the system, in order of preference, whether each candidate face
 * is installed.
 */
#include "platform/fonts.h"
#include "system_calls.h"

namespace win {

namespace {

int CALLBACK Found(const LOGFONTW*, const TEXTMETRICW*, ::DWORD, LPARAM found) {
    *reinterpret_cast<bool*>(found) = true;
    // Returning 0 ends the enumeration, as one match is enough.
    return 0;
}

bool HasFace(const wchar_t* family, BYTE charset) {
    LOGFONTW wanted{};
    wanted.lfCharSet = charset;
    lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
    bool found = false;
    HDC dc = ::GetDC(nullptr);
    ::EnumFontFamiliesExW(dc, &wanted, Found, reinterpret_cast<LPARAM>(&found), 0);
    ::ReleaseDC(nullptr, dc);
    return found;
}

}  // namespace

const char* ChineseFaceName() {
    // Worked out on the first call and kept, so fonts installed later go unnoticed.
    static const char* const name = [] () -> const char* {
        // SimSun may be listed under its Chinese name; the English one is returned either way.
        if (HasFace(L"SimSun", GB2312_CHARSET) || HasFace(L"\u5B8B\u4F53", GB2312_CHARSET)) return "SimSun";
        if (HasFace(L"NSimSun", GB2312_CHARSET)) return "NSimSun";
        if (HasFace(L"Microsoft YaHei", GB2312_CHARSET)) return "Microsoft YaHei";
        if (HasFace(L"WenQuanYi Zen Hei", DEFAULT_CHARSET)) return "WenQuanYi Zen Hei";
        return nullptr;
    }();
    return name;
}

}  // namespace win
