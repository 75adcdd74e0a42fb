// make-script-store: builds the script store (a Jet 4 .mdb with table sql_script) that the
// package ships, from a folder of numbered SQL scripts or from a list file.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "jetwriter/jet_error.h"
#include "jetwriter/script_sources.h"
#include "jetwriter/script_store.h"

namespace {

// The same text answers a help request on stdout and a wrong call on stderr, so its account of
// header lines and list fields has to keep in step with the script loaders.
const char* kUsage =
    "usage: make-script-store SOURCE OUTPUT.mdb\n"
    "\n"
    "SOURCE is a folder of numbered SQL scripts or a list file.\n"
    "\n"
    "Folder: every *.sql file is a script. Its name starts with the serial number\n"
    "(\"0001.sql\", \"0002_add_index.sql\"); the rest of the name is the description.\n"
    "Scripts are ordered by number, equal numbers by file name, and all run.\n"
    "Header lines at the top of a script set its fields and are not stored:\n"
    "  -- unreleased              shipped but not released (is_commited false)\n"
    "  -- guid: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}\n"
    "  -- description: text\n"
    "Without a guid line a fresh GUID is made.\n"
    "\n"
    "List file (UTF-8): one line per script, in store order:\n"
    "  serial|released|guid|description|file\n"
    "released is yes or no; guid and description may be empty; file is relative to\n"
    "the list's folder. Blank lines and lines starting with # are skipped.\n"
    "\n"
    "Scripts are GBK text. OUTPUT is replaced only when the whole store was written.\n";

}  // namespace

// The exit status is 0 for a written store or a help request and 1 for a wrong argument count or a
// failure. The rows are loaded in full before the writer is called, so a fault in the source is
// reported before the output is touched.
int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only as the sole argument; of two arguments, the first is taken as a
    // source path even if it reads "-h".
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (args.size() != 2) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    const std::string& source = args[0];
    const std::string& output = args[1];
    try {
        // The overloads taking an error code return false instead of throwing, so a path that
        // cannot be queried is also reported as missing.
        std::error_code ec;
        if (!std::filesystem::exists(source, ec))
            throw jetwriter::JetError(source + ": no such script folder or list file");
        std::vector<jetwriter::ScriptRow> rows = std::filesystem::is_directory(source, ec)
                                                     ? jetwriter::LoadScriptFolder(source)
                                                     : jetwriter::LoadScriptList(source);
        jetwriter::WriteScriptStore(output, rows);
        std::printf("make-script-store: wrote %zu script%s to %s\n", rows.size(), rows.size() == 1 ? "" : "s",
                    output.c_str());
        return 0;
    } catch (const jetwriter::JetError& e) {
        std::fprintf(stderr, "make-script-store: %s\n", e.what());
    } catch (const std::exception& e) {
        // Failures from the standard library, such as running out of memory, end in the same
        // message form and exit status.
        std::fprintf(stderr, "make-script-store: %s\n", e.what());
    }
    return 1;
}
