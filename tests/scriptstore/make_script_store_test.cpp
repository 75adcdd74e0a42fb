// The vendor tool end to end: script folders and list files in, a store that libmdb reads
// out; bad input ends with exit code 1, a message naming the fault, and no damage.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "store_readers.h"
#include "support/temp_machine.h"

namespace {

using namespace scriptstore_test;
namespace fs = std::filesystem;

// These tests run the built tool as a separate process, so they see just what a caller sees: exit
// code, the two output streams and the files on disk. Each test writes its input into a temporary
// folder, runs the tool, then either reads the store back through libmdb or checks the message and
// what was left behind. The tool must therefore be built before this program runs.
std::string Tool() { return testing_support::BuildDir() + "/tools/scriptstore/make-script-store"; }

// Only the tool's path is quoted here. The arguments go to the shell as they are, so callers must
// quote each path themselves.
CommandResult RunTool(const std::string& arguments) { return RunCommand(Quoted(Tool()) + " " + arguments); }

// Creates missing parent folders and replaces an existing file. The stream is a temporary that
// closes at the end of the statement, so the bytes are written out before the tool starts. Binary
// mode keeps \r\n and invalid GBK bytes exactly as given.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty content also
// catches a deleted file.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Narrow literals in this program are GBK, the scripts' encoding; expectations are UTF-8.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The whole text must match: braces, upper-case hex digits and groups of 8-4-4-4-12. NULL is not a
// GUID.
bool IsGuid(const std::optional<std::string>& text) {
    static const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    return text && std::regex_match(*text, guid);
}

// Six files go in and five rows come out, since README.txt is passed over while the upper-case
// .SQL extension counts. Rows are ordered by serial number and, where that is equal, by name:
// 0010-a comes before 0010-b although it is written later. The serial is read as decimal despite
// its leading zeros, so 0010 gives 10.
TEST(MakeScriptStore, BuildsTheStoreFromANumberedFolder) {
    testing_support::TempDir dir;
    fs::path scripts = fs::path(dir.path()) / "scripts";
    WriteBytes(scripts / "0001.sql", "create table `病人` (id int);\r\n");
    // The three leading comment lines set the released flag, GUID and description and are cut from
    // the stored content. The description line wins over the "add_index" of the file name, which
    // would otherwise supply it, as "upper" and "a" show below.
    WriteBytes(scripts / "0002_add_index.sql",
               "-- unreleased\r\n-- GUID: {11111111-2222-3333-4444-55555555AAAA}\r\n-- description: 加索引\r\n"
               "alter table t add index i (a);");
    WriteBytes(scripts / "0010-b.sql", "select 'b';");
    // The first line is a comment but not one of the known settings, so it remains in the content
    // and the script counts as released.
    WriteBytes(scripts / "0010-a.sql", "-- an ordinary comment stays\nselect 'a';");
    WriteBytes(scripts / "0003 upper.SQL", "");
    WriteBytes(scripts / "README.txt", "not a script");
    std::string store = dir.path() + "/AccessUpdate.mdb";

    CommandResult run = RunTool(Quoted(scripts.string()) + " " + Quoted(store));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("wrote 5 scripts"), std::string::npos) << run.out;

    std::vector<StoredRow> rows = ReadWithLibmdb(store);
    ASSERT_EQ(rows.size(), 5u);
    // Stays NULL in the table of expected rows as a placeholder; the loop below replaces it with
    // the GUID read from the store.
    const std::optional<std::string> fresh;  // checked separately below
    std::vector<StoredRow> expected = {
        {1, true, U8(u8"create table `病人` (id int);\r\n"), fresh, ""},
        {2, false, "alter table t add index i (a);", "{11111111-2222-3333-4444-55555555AAAA}", U8(u8"加索引")},
        {3, true, "", fresh, "upper"},
        {10, true, "-- an ordinary comment stays\nselect 'a';", fresh, "a"},
        {10, true, "select 'b';", fresh, "b"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Row 1 states its own GUID and is compared literally. The other GUIDs are generated on
        // each run, so only their form is checked; copying them into the expected row lets one
        // comparison cover the remaining fields.
        if (i != 1) {
            EXPECT_TRUE(IsGuid(rows[i].guid)) << rows[i];
            expected[i].guid = rows[i].guid;
        }
        EXPECT_EQ(rows[i], expected[i]) << "row " << i;
    }
    EXPECT_NE(rows[0].guid, rows[2].guid) << "every script gets its own GUID";
}

// List fields are serial, released, GUID, description and script path. Comments and blank lines
// are skipped, spaces around fields are dropped, "YES" works like "yes", and a serial may be
// negative. A relative path is resolved against the list's folder, an absolute one is used as it
// is. The list itself is UTF-8 while the scripts it names are GBK.
TEST(MakeScriptStore, BuildsTheStoreFromAListFileInItsOrder) {
    testing_support::TempDir dir;
    fs::path base(dir.path());
    WriteBytes(base / "sql" / "x.sql", "-- unreleased\nselect 1;");
    WriteBytes(base / "elsewhere" / "y.sql", "select '中';");
    WriteBytes(base / "list.txt", U8(u8"# vendor list\n\n") + U8(u8"-5 | no |  | 负数 | sql/x.sql\r\n") +
                                      "7|YES|{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}||" +
                                      (base / "elsewhere" / "y.sql").string() + "\n");
    std::string store = dir.path() + "/s.mdb";

    CommandResult run = RunTool(Quoted((base / "list.txt").string()) + " " + Quoted(store));
    ASSERT_EQ(run.exitCode, 0) << run.err;
    std::vector<StoredRow> rows = ReadWithLibmdb(store);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(IsGuid(rows[0].guid));
    // The list decides the released flag here, so the script's "-- unreleased" line has no special
    // meaning and stays in the content. The empty GUID field got a generated one, which is
    // compared with itself after the check above.
    EXPECT_EQ(rows[0], (StoredRow{-5, false, "-- unreleased\nselect 1;", rows[0].guid, U8(u8"负数")}));
    EXPECT_EQ(rows[1], (StoredRow{7, true, U8(u8"select '中';"), "{AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE}", ""}));
}

// The message is only a part of the expected error text, so wording and paths around it may vary.
struct BadInput {
    const char* name;
    std::function<std::string(const fs::path&)> prepare;  // writes the input, returns the source
    const char* message;
};

// The bad file sits beside a good script, so a tool that quietly skipped it and stored the rest
// would fail the test.
std::string Folder(const fs::path& base, const std::string& file, const std::string& bytes) {
    WriteBytes(base / "scripts" / "0001_fine.sql", "select 1;");
    WriteBytes(base / "scripts" / file, bytes);
    return (base / "scripts").string();
}

std::string List(const fs::path& base, const std::string& line) {
    WriteBytes(base / "a.sql", "select 1;");
    WriteBytes(base / "list.txt", "1|yes|||a.sql\n" + line + "\n");
    return (base / "list.txt").string();
}

// Several cases sit right at a limit: 2147483648 is one more than the largest signed 32-bit
// number, and 256 characters is one more than a description may have. In the GBK case "select '"
// fills bytes 0 to 7, so the broken pair starts at byte 8; 0x20 cannot be the second byte of a GBK
// character.
const BadInput kBadInputs[] = {
    {"MissingSource", [](const fs::path& b) { return (b / "nowhere").string(); }, "no such script folder or list file"},
    {"UnnumberedScript", [](const fs::path& b) { return Folder(b, "add_index.sql", "select 1;"); },
     "does not start with the script's serial number"},
    {"SerialBeyond32Bits", [](const fs::path& b) { return Folder(b, "2147483648_x.sql", "select 1;"); },
     "does not fit 32 bits"},
    {"ScriptNotGbk", [](const fs::path& b) { return Folder(b, "0002.sql", "select '\x81\x20';"); },
     "invalid GBK text at byte 8"},
    {"ScriptWithUtf8Mark", [](const fs::path& b) { return Folder(b, "0002.sql", "\xEF\xBB\xBFselect 1;"); },
     "UTF-8 byte-order mark"},
    {"MalformedGuidLine", [](const fs::path& b) { return Folder(b, "0002.sql", "-- guid: {123}\nselect 1;"); },
     "line 1: '{123}' is not a GUID"},
    {"DescriptionTooLong",
     [](const fs::path& b) { return Folder(b, "0002.sql", "-- description: " + std::string(256, 'x') + "\nselect 1;"); },
     "more than 255"},
    {"ListLineWithFourFields", [](const fs::path& b) { return List(b, "2|yes||x"); }, "line 2: expected 5 fields"},
    {"ListSerialNotANumber", [](const fs::path& b) { return List(b, "two|yes|||a.sql"); }, "is not a whole number"},
    {"ListReleasedNeitherYesNorNo", [](const fs::path& b) { return List(b, "2|maybe|||a.sql"); },
     "released must be yes or no"},
    {"ListNamesMissingScript", [](const fs::path& b) { return List(b, "2|yes|||gone.sql"); }, "file not found"},
};

void PrintTo(const BadInput& c, std::ostream* os) { *os << c.name; }

class MakeScriptStoreRejects : public testing::TestWithParam<BadInput> {};

TEST_P(MakeScriptStoreRejects, WithExitCodeOneAndKeepsTheEarlierStore) {
    testing_support::TempDir dir;
    std::string source = GetParam().prepare(dir.path());
    std::string store = dir.path() + "/AccessUpdate.mdb";
    // Puts a file at the output path first, so the checks below can tell that a rejected run
    // neither replaced nor emptied it, and left no partial file next to it.
    WriteBytes(store, "earlier store");

    CommandResult run = RunTool(Quoted(source) + " " + Quoted(store));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(GetParam().message), std::string::npos) << run.err;
    EXPECT_EQ(ReadBytes(store), "earlier store");
    EXPECT_FALSE(fs::exists(store + ".partial"));
}

INSTANTIATE_TEST_SUITE_P(Cases, MakeScriptStoreRejects, testing::ValuesIn(kBadInputs),
                         [](const testing::TestParamInfo<BadInput>& info) { return info.param.name; });

// The script is valid, so the failure can come only from the output path: the tool does not create
// the missing folder.
TEST(MakeScriptStore, OutputInAMissingFolderIsAnError) {
    testing_support::TempDir dir;
    WriteBytes(fs::path(dir.path()) / "s" / "1.sql", "select 1;");
    CommandResult run = RunTool(Quoted(dir.path() + "/s") + " " + Quoted(dir.path() + "/missing/x.mdb"));
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot create"), std::string::npos) << run.err;
}

// Asking for help succeeds with 0, unlike a wrong number of arguments.
TEST(MakeScriptStore, WrongArgumentsShowTheUsage) {
    CommandResult run = RunTool("only-one");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("usage: make-script-store SOURCE OUTPUT.mdb"), std::string::npos);
    EXPECT_EQ(RunTool("--help").exitCode, 0);
}

}  // namespace
