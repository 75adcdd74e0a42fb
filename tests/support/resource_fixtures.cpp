/*
 * Builds resource test data in two ways that can be compared: by hand as .res bytes, and as .rc
 * text handed to the real compiler. Version descriptions are turned into a VERSIONINFO statement,
 * with their GBK strings converted to UTF-8 on the way. CompileRc writes that text next to the
 * wanted output, runs windres through the shell and reads its log back on failure. The file
 * helpers work on raw bytes, so nothing is translated between writing and reading.
 */
#include "support/resource_fixtures.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/gbk.h"

namespace fs = std::filesystem;

namespace testing_support {

std::string ResFileBytes(const std::vector<ResRecord>& records) {
    using win::res::ResourceId;
    std::string out = win::res::RecordHeader(ResourceId::Ordinal(0), ResourceId::Ordinal(0), 0, 0, 0);
    for (const ResRecord& r : records) {
        out += win::res::RecordHeader(r.type, r.name, r.language, win::res::kFlagsDiscardable,
                                      static_cast<win::DWORD>(r.bytes.size()));
        // The header carries the unpadded size while the padding follows the data: 5 bytes are
        // followed by three zeros when the data starts on a DWORD boundary.
        out += r.bytes;
        while (out.size() % 4 != 0) out.push_back('\0');
    }
    return out;
}

void WriteHostFile(const std::string& hostPath, const std::string& bytes, bool executable) {
    fs::create_directories(fs::path(hostPath).parent_path());
    {
        // The inner block closes the file, so its content is flushed before the mode changes and
        // before anyone runs it.
        std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
        out << bytes;
        if (!out) throw std::runtime_error("cannot write " + hostPath);
    }
    if (executable) ::chmod(hostPath.c_str(), 0755);
}

std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void CopyRealProgram(const std::string& hostPath) { WriteHostFile(hostPath, ReadHostFile("/bin/true"), true); }

namespace {

// An .rc string literal: quotes doubled, CR and LF as escapes.
std::string RcString(const std::string& gbk) {
    std::string out = "\"";
    // Conversion comes before escaping because the second byte of a GBK character can equal a
    // backslash, which would then be doubled in the middle of the character.
    for (char c : win::text::GbkToUtf8(gbk)) {
        if (c == '"') out += "\"\"";
        else if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else if (c == '\\') out += "\\\\";
        else out += c;
    }
    return out + "\"";
}

}  // namespace

std::string RcVersionInfo(const win::version_block::Description& d) {
    std::ostringstream rc;
    // A language id holds the primary language in its low 10 bits and the sublanguage above them:
    // 0x0804 gives "LANGUAGE 4, 2".
    rc << "LANGUAGE " << (d.language & 0x3FF) << ", " << (d.language >> 10) << "\n"
       << "1 VERSIONINFO\n"
       << "FILEVERSION " << d.fileVersion[0] << "," << d.fileVersion[1] << "," << d.fileVersion[2] << ","
       << d.fileVersion[3] << "\n"
       << "PRODUCTVERSION " << d.productVersion[0] << "," << d.productVersion[1] << "," << d.productVersion[2]
       << "," << d.productVersion[3] << "\n"
       << "FILEFLAGSMASK " << d.fileFlagsMask << "\nFILEFLAGS " << d.fileFlags << "\nFILEOS " << d.fileOS
       << "\nFILETYPE " << d.fileType << "\nFILESUBTYPE " << d.fileSubtype << "\n"
       << "BEGIN\n  BLOCK \"StringFileInfo\"\n  BEGIN\n    BLOCK \""
       << win::version_block::TableName(d.language, d.codePage) << "\"\n    BEGIN\n";
    for (const auto& [key, value] : d.strings) rc << "      VALUE " << RcString(key) << ", " << RcString(value) << "\n";
    // Translation must name the same language and code page as the string table's block, so both
    // are taken from the same two fields.
    rc << "    END\n  END\n  BLOCK \"VarFileInfo\"\n  BEGIN\n    VALUE \"Translation\", " << d.language << ", "
       << d.codePage << "\n  END\nEND\n";
    return rc.str();
}

bool HaveWindres() { return std::system("command -v x86_64-w64-mingw32-windres >/dev/null 2>&1") == 0; }

bool CompileRc(const std::string& rcText, const std::string& resHostPath, std::string* message) {
    const std::string rcPath = resHostPath + ".rc";
    const std::string logPath = resHostPath + ".log";
    // Code page 65001 is UTF-8, stated both in the text and on the command line so that non-ASCII
    // strings are read correctly.
    WriteHostFile(rcPath, "#pragma code_page(65001)\n" + rcText);
    const std::string command = "x86_64-w64-mingw32-windres --preprocessor=cpp --preprocessor-arg=-P -c 65001 -O res '" +
                                rcPath + "' '" + resHostPath + "' >'" + logPath + "' 2>&1";
    const bool ok = std::system(command.c_str()) == 0;
    // The message is touched only on failure, so after a success it keeps its earlier content.
    if (!ok) *message = ReadHostFile(logPath);
    return ok;
}

}  // namespace testing_support
