// The text that the Jet reader (libmdb) gives and takes. libmdb converts the store's UTF-16
// text itself: on Linux through iconv to UTF-8; on Windows, built without iconv, through the C
// runtime's wcstombs with the locale of the handle, which is set here to code page 936, so the
// text arrives as GBK (jet_text.cpp, win32/jet_text.cpp).
#pragma once

#include <string>
#include <string_view>

// After the standard headers: through glib, it must not be the first to include them.
#include <mdbtools.h>

namespace dbupgrade::detail {

// Sets up or checks the handle's text conversion right after mdb_open; DbError when the reader
// would not give the text that JetTextToGbk expects.
void PrepareJetText(MdbHandle* mdb);

std::string JetTextToGbk(std::string_view text);
std::string GbkToJetText(std::string_view gbk);

}  // namespace dbupgrade::detail
