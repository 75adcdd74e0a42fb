#include "jet_text.h"

#include <strings.h>

#include "dbupgrade/db_error.h"
#include "platform/gbk.h"

namespace dbupgrade::detail {

void PrepareJetText(MdbHandle* mdb) {
    // libmdb converts text to the character set named by MDB_ICONV (UTF-8 when unset).
    const char* charset = mdb_target_charset(mdb);
    if (charset == nullptr || (strcasecmp(charset, "UTF-8") != 0 && strcasecmp(charset, "UTF8") != 0))
        throw DbError("The Jet reader is set to convert text to " + std::string(charset ? charset : "?") +
                      ", not UTF-8 (MDB_ICONV)");
}

std::string JetTextToGbk(std::string_view text) { return win::text::Utf8ToGbk(text); }
std::string GbkToJetText(std::string_view gbk) { return win::text::GbkToUtf8(gbk); }

}  // namespace dbupgrade::detail
