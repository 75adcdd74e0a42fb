#include "../jet_text.h"

#include <locale.h>

#include "dbupgrade/db_error.h"

namespace dbupgrade::detail {

void PrepareJetText(MdbHandle* mdb) {
    // libmdb asks for a UTF-8 locale, which the C runtime of Windows programs does not have; the
    // text would lose every character beyond ASCII. The ANSI code page of the programs keeps it.
    _locale_t gbk = _create_locale(LC_CTYPE, ".936");
    if (gbk == nullptr) throw DbError("The Jet reader cannot convert text to code page 936");
    if (mdb->locale != nullptr) _free_locale(mdb->locale);
    mdb->locale = gbk;
}

std::string JetTextToGbk(std::string_view text) { return std::string(text); }
std::string GbkToJetText(std::string_view gbk) { return std::string(gbk); }

}  // namespace dbupgrade::detail
