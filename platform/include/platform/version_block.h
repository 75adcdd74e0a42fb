// Building version blocks (VS_VERSIONINFO, the layout version.h reads) from a description, as a
// resource compiler does for a VERSIONINFO statement: the fixed part, one string table named
// after the translation, and the translation itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/version.h"
#include "platform/win_types.h"

namespace win::version_block {

struct Description {
    WORD fileVersion[4] = {0, 0, 0, 0};
    WORD productVersion[4] = {0, 0, 0, 0};
    DWORD fileFlagsMask = VS_FFI_FILEFLAGSMASK;
    DWORD fileFlags = 0;
    DWORD fileOS = VOS__WINDOWS32;
    DWORD fileType = VFT_APP;
    DWORD fileSubtype = 0;
    WORD language = 0x0804;
    WORD codePage = 936;
    // Key and value (GBK text), in block order. An empty value is stored as an empty text.
    std::vector<std::pair<std::string, std::string>> strings;
};

// The block's bytes. Nothing when it would be longer than a block can say (65535 bytes).
std::optional<std::string> Build(const Description& description);

// The name of the string table: language and code page as eight uppercase hex digits.
std::string TableName(WORD language, WORD codePage);

// Reads a description from UTF-8 text (texts become GBK):
//
//   # comment
//   FileVersion = 6.4.9.42907          (also ProductVersion: four numbers of 16 bits)
//   FileFlagsMask = 0x3F               (also FileFlags, FileOS, FileType, FileSubtype)
//   Translation = 0x0804 936           (language, code page)
//   [StringFileInfo]
//   CompanyName = Some maker           (surrounding blanks dropped; "Key =" is an empty text)
//   Comments <<END                     (the lines up to the line "END", each ended by CR LF)
//
// Nothing, with a message naming the line, for anything else or a text GBK cannot hold.
std::optional<Description> ParseDescription(std::string_view utf8, std::string* error);

}  // namespace win::version_block
