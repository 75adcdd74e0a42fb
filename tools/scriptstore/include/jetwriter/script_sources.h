// Reading scripts from a vendor's folder or list file into rows of the store.
//
// Folder: every file whose name ends in ".sql" (any case) is a script; other files are
// ignored. The name must start with the serial number ("0001.sql", "0002_add_index.sql");
// the rest of the name, less one separator ("_", "-", "." or blank) and the extension, is the
// description. Rows are ordered by serial number, equal numbers by file name.
// A script may start with header lines that set its fields; they are removed from the text:
//   -- unreleased              is_commited false (the script is shipped but not run)
//   -- guid: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}   instead of a fresh GUID
//   -- description: text       instead of the description from the file name
// The header ends at the first line that is not one of these.
//
// List file (UTF-8): one script per line, "serial|released|guid|description|file", where
// released is yes or no, guid and description may be empty (fresh GUID, empty description),
// and file is relative to the list's folder; blank lines and lines starting with "#" are
// skipped. Rows keep the list's order, and the script text is taken as it is.
//
// Script files are GBK text, stored as Unicode. Any fault (missing folder or file, a name
// without a number, a number beyond 32 bits, text that is not GBK, a malformed line) throws
// JetError naming the file and line.
#pragma once

#include <string>
#include <vector>

#include "jetwriter/script_store.h"

namespace jetwriter {

std::vector<ScriptRow> LoadScriptFolder(const std::string& folder);
std::vector<ScriptRow> LoadScriptList(const std::string& listFile);

}  // namespace jetwriter
