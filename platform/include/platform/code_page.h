// The machine's ANSI code page: the one in which the "A" calls take and give text, and so the
// one that the programs' GBK texts, file names and registry key names are read in.
//
// On Windows: the system's own (GetACP), which "Language for non-Unicode programs" (Control
// Panel -> Region -> Administrative) sets, 936 for Chinese (Simplified, PRC), 65001 with the
// option "Use Unicode UTF-8 for worldwide language support". Wine takes it from the locale of
// the Unix environment that each program starts in (LANG, LC_ALL), not from the prefix: one
// Wine machine can run one program in 936 and the next in 1252. On the stand-in: the value ACP
// of HKLM\SYSTEM\CurrentControlSet\Control\Nls\CodePage, where Windows records it; 936 when the
// machine's registry holds none.
#pragma once

#include "platform/win_types.h"

namespace win {

constexpr UINT CP_GBK = 936;

UINT GetACP();

}  // namespace win
