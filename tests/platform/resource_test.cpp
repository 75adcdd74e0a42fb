// Resources attached to executables: look-up, loading, streaming, language choice, damage.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/resource_section.h"
#include "platform/resources.h"
#include "support/resource_fixtures.h"
#include "support/temp_machine.h"

namespace {

using testing_support::ResRecord;
using win::res::NewResource;
using win::res::ResourceId;

// The parse result is dereferenced without a check, so pass only texts that form a valid id. A
// text such as "#16" becomes an integer id, which is why a resource attached under it is later
// found through RT_VERSION.
ResourceId Name(const char* text) { return *ResourceId::FromText(text); }

// The fixed seed yields the same bytes on every run, so a failure can be repeated. The cast keeps
// the low eight bits of a generated number, and zero bytes can occur, so the result must be
// handled by length and not as a C string.
std::string RandomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen());
    return s;
}

// GoogleTest builds a new fixture object for each test, so files made on one machine are not
// shared with another test. Bytes describes a resource, MakeProgram attaches it, and Data reads it
// back through the Windows-style calls.
class ResourceTest : public ::testing::Test {
protected:
    testing_support::TempMachine machine;

    // A real program at C:\app\prog.exe carrying the resources.
    std::string MakeProgram(const std::vector<NewResource>& resources) {
        const std::string host = machine.Host("C:\\app\\prog.exe");
        testing_support::CopyRealProgram(host);
        std::string error;
        // ASSERT_TRUE cannot be used in a function that returns a value. A failed attachment is
        // therefore recorded here, and the test goes on with the path.
        EXPECT_TRUE(win::res::AttachResources(host, resources, &error)) << error;
        return "C:\\app\\prog.exe";
    }

    static NewResource Bytes(const char* type, const char* name, win::WORD language, std::string bytes) {
        NewResource r;
        r.type = Name(type);
        r.name = Name(name);
        r.language = language;
        r.bytes = std::move(bytes);
        return r;
    }

    // The data of a found resource, through LoadResource/LockResource/SizeofResource.
    static std::string Data(win::HMODULE module, win::HRSRC found) {
        // The size must come from the same handle as the pointer, because the string is built by
        // length and may hold zero bytes. An empty resource gives "", while a null pointer gives
        // "<not loaded>", so the two cannot be confused.
        const win::DWORD size = win::SizeofResource(module, found);
        const void* p = win::LockResource(win::LoadResource(module, found));
        return p ? std::string(static_cast<const char*>(p), size) : "<not loaded>";
    }
};

TEST_F(ResourceTest, AttachedResourcesAreFoundLoadedAndStreamed) {
    // Larger than one copy chunk, so the streaming copy goes round more than once.
    const std::string package = RandomBytes(3 * 1024 * 1024 + 123, 7);
    // This resource is read from a host file through dataFile, while the others carry their data
    // in bytes, so one attachment covers both sources. The length, 3,145,851 bytes, is odd and
    // leaves a partial last chunk for any even chunk size.
    const std::string packageFile = machine.Host("C:\\src\\inst.dll");
    testing_support::WriteHostFile(packageFile, package);
    NewResource inst;
    inst.type = Name("dll");
    inst.name = Name("inst");
    inst.language = 0x0804;
    inst.dataFile = packageFile;
    const std::string exe = MakeProgram({inst, Bytes("exe", "Brennic", 0x0804, "installer bytes"),
                                         Bytes("#16", "#1", 0x0804, "version"), Bytes("dll", "empty", 0x0804, "")});

    win::HMODULE module = win::LoadLibraryExA(exe.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << win::GetLastError();

    // Names in any letter case, "#n" texts and integer ids reach the same resources.
    win::HRSRC found = win::FindResourceA(module, "Inst", "DLL");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(win::SizeofResource(module, found), package.size());
    // FindResourceExA takes the type before the name, the reverse of FindResourceA. Comparing
    // handles also checks that one resource yields one handle whichever call finds it.
    EXPECT_EQ(found, win::FindResourceExA(module, "dll", "INST", 0x0804));
    EXPECT_EQ(Data(module, win::FindResourceA(module, "brennic", "Exe")), "installer bytes");
    // RT_VERSION is the integer id 16, so this line and the next reach the resource attached as
    // "#16" and "#1" by two spellings.
    EXPECT_EQ(Data(module, win::FindResourceA(module, win::MAKEINTRESOURCEA(1), win::RT_VERSION)), "version");
    EXPECT_EQ(Data(module, win::FindResourceA(module, "#1", "#16")), "version");
    // Success here needs a non-null pointer for a resource of size zero; otherwise Data would
    // return "<not loaded>".
    EXPECT_EQ(Data(module, win::FindResourceA(module, "empty", "dll")), "");
    EXPECT_EQ(win::LoadResource(module, found), win::LoadResource(module, found));

    // Writing any file there makes the folder C:\out exist. The copy below needs that, since a
    // copy into a missing folder fails, as the end of this test checks.
    machine.WriteFile("C:\\out\\placeholder", "");
    ASSERT_TRUE(win::CopyResourceToFile(module, found, "C:\\out\\inst.dll")) << win::GetLastError();
    // EXPECT_TRUE on the comparison keeps a failure from printing three megabytes of random bytes,
    // as EXPECT_EQ would.
    EXPECT_TRUE(testing_support::ReadHostFile(machine.Host("C:\\out\\inst.dll")) == package);
    // An existing file is replaced, a longer one cut to the resource's size.
    machine.WriteFile("C:\\out\\small.bin", std::string(1000, 'x'));
    // The resource has 15 bytes and the old file 1000, so a copy that did not truncate would leave
    // 985 old bytes behind the new ones.
    ASSERT_TRUE(win::CopyResourceToFile(module, win::FindResourceA(module, "BRENNIC", "EXE"), "C:\\out\\small.bin"));
    EXPECT_EQ(testing_support::ReadHostFile(machine.Host("C:\\out\\small.bin")), "installer bytes");
    // A folder that does not exist: nothing is written.
    EXPECT_FALSE(win::CopyResourceToFile(module, found, "C:\\missing\\inst.dll"));
    EXPECT_EQ(win::GetLastError(), win::ERROR_PATH_NOT_FOUND);
    EXPECT_TRUE(win::FreeLibrary(module));
}

TEST_F(ResourceTest, AttachingAgainReplacesTheSectionAndTheProgramStillRuns) {
    const std::string host = machine.Host("C:\\app\\prog.exe");
    testing_support::CopyRealProgram(host);
    // Taken before the first attachment, this is the reference both for the prefix check and for
    // the stripped file at the end.
    const std::string original = testing_support::ReadHostFile(host);
    std::string error;
    ASSERT_TRUE(win::res::AttachResources(host, {Bytes("dll", "inst", 0x0804, "first")}, &error)) << error;
    ASSERT_TRUE(win::res::AttachResources(host, {Bytes("dll", "inst", 0x0804, "second")}, &error)) << error;
    const std::string twice = testing_support::ReadHostFile(host);
    // Attaching the same resource a third time must give the same bytes as the second time. A
    // section stacked on the old one, or output that varies between runs, would show up here.
    ASSERT_TRUE(win::res::AttachResources(host, {Bytes("dll", "inst", 0x0804, "second")}, &error)) << error;
    EXPECT_TRUE(testing_support::ReadHostFile(host) == twice);
    // The original program must be an unchanged prefix of the new file: attaching may only add
    // bytes behind it.
    EXPECT_EQ(twice.compare(0, original.size(), original), 0);

    win::HMODULE module = win::LoadLibraryExA("C:\\app\\prog.exe", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Data(module, win::FindResourceA(module, "inst", "dll")), "second");
    win::FreeLibrary(module);

    // The appended section does not disturb the program itself.
    EXPECT_EQ(std::system(("'" + host + "'").c_str()), 0);

    ASSERT_TRUE(win::res::StripResources(host, &error)) << error;
    EXPECT_TRUE(testing_support::ReadHostFile(host) == original);
}

TEST_F(ResourceTest, TheBuildToolAttachesResources) {
    // The tool is run from the build folder, so it has to be built before this test runs.
    const std::string tool = testing_support::BuildDir() + "/tools/rescompile/attach-resources";
    const std::string host = machine.Host("C:\\app\\prog.exe");
    testing_support::CopyRealProgram(host);
    const std::string data = machine.Host("C:\\src\\data.bin");
    testing_support::WriteHostFile(data, "payload");
    // The values after --resource are type, name, language and data file. Single quotes keep the
    // shell from splitting the paths.
    const std::string command = "'" + tool + "' '" + host + "' --resource exe Brennic 0x0804 '" + data + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // The second run meets a program that already carries the section, and must succeed as well.
    ASSERT_EQ(std::system(command.c_str()), 0);
    win::HMODULE module = win::LoadLibraryExA("C:\\app\\prog.exe", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(Data(module, win::FindResourceA(module, "brennic", "exe")), "payload");
    win::FreeLibrary(module);
    // Bad arguments are refused and leave the program as it was.
    const std::string before = testing_support::ReadHostFile(host);
    // The quotes around #x matter: unquoted, the shell would take # as the start of a comment and
    // drop the remaining arguments. The text is refused because no number follows the #.
    EXPECT_NE(std::system(("'" + tool + "' '" + host + "' --resource exe '#x' 0x0804 '" + data + "' 2>/dev/null").c_str()), 0);
    EXPECT_NE(std::system(("'" + tool + "' '" + host + "' --resource exe a 0x0804 /no/such/file 2>/dev/null").c_str()), 0);
    EXPECT_TRUE(testing_support::ReadHostFile(host) == before);
}

// Which language FindResourceA and FindResourceExA pick among those a resource has.
TEST_F(ResourceTest, LanguageChoiceFollowsWindowsOrder) {
    struct Case {
        std::vector<win::WORD> present;
        win::WORD asked;  // 0: FindResourceA
        int expected;     // the language found, -1: ERROR_RESOURCE_LANG_NOT_FOUND
    };
    // A language id holds the primary language in its low ten bits and the sublanguage above them.
    // Asking for 0x0809 thus has primary language 9: with 0x0009 and 0x0000 present, 0x0009 is
    // taken. The order within present matters too, as the row with 0x0407 and 0x040C expects the
    // one attached first.
    const Case cases[] = {
        {{0x0409, 0x0804}, 0, 0x0804},          // the machine's language before English
        {{0x0804, 0x0000}, 0, 0x0000},          // neutral first
        {{0x0407, 0x0409}, 0, 0x0409},          // English before other languages
        {{0x0409, 0x0004}, 0, 0x0004},          // Chinese, neutral sublanguage
        {{0x0407, 0x040C}, 0, 0x0407},          // else the first one
        {{0x0409, 0x0804}, 0x0409, 0x0409},     // an asked language wins
        {{0x0009, 0x0000}, 0x0809, 0x0009},     // then its primary language
        {{0x0000, 0x0407}, 0x0809, 0x0000},     // then neutral
        {{0x0804}, 0x0409, -1},                 // no further fall-back for an asked language
    };
    for (const Case& c : cases) {
        std::vector<NewResource> resources;
        // The data is the language number in decimal, for example "2052" for 0x0804, so the bytes
        // read back tell which language was chosen.
        for (win::WORD lang : c.present) resources.push_back(Bytes("dll", "inst", lang, std::to_string(lang)));
        const std::string exe = MakeProgram(resources);
        win::HMODULE module = win::LoadLibraryExA(exe.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(module, nullptr);
        // Zero serves as the marker for a look-up without a language, so this table does not cover
        // asking FindResourceExA for the neutral language.
        win::HRSRC found = c.asked == 0 ? win::FindResourceA(module, "inst", "dll")
                                        : win::FindResourceExA(module, "dll", "inst", c.asked);
        if (c.expected < 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_LANG_NOT_FOUND);
        } else {
            EXPECT_EQ(Data(module, found), std::to_string(c.expected)) << "asked " << c.asked;
        }
        // Freed before the next pass writes a new program to the same path.
        win::FreeLibrary(module);
    }
}

TEST_F(ResourceTest, LookUpErrors) {
    const std::string exe = MakeProgram({Bytes("dll", "inst", 0x0804, "x")});
    win::HMODULE module = win::LoadLibraryExA(exe.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    struct Case {
        const char* name;
        const char* type;
        win::DWORD error;
    };
    // The first two rows tell a missing type from a missing name under an existing type. In the
    // others the text itself is malformed: "#12x" has a letter after the digits, and 99999 exceeds
    // 65535, the largest 16-bit id.
    const Case cases[] = {
        {"inst", "exe", win::ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"login", "dll", win::ERROR_RESOURCE_NAME_NOT_FOUND},
        {"#12x", "dll", win::ERROR_INVALID_PARAMETER},
        {"#99999", "dll", win::ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::FindResourceA(module, c.name, c.type), nullptr) << c.name;
        // The last error is read directly after the failing call, before another win:: call can
        // change it.
        EXPECT_EQ(win::GetLastError(), c.error) << c.name;
    }
    EXPECT_TRUE(win::FreeLibrary(module));
    // The first release ends the handle's validity, so a second one must be reported and not
    // silently accepted.
    EXPECT_FALSE(win::FreeLibrary(module));
    EXPECT_EQ(win::GetLastError(), win::ERROR_INVALID_HANDLE);

    // A program without resources opens, but has nothing to find.
    testing_support::CopyRealProgram(machine.Host("C:\\app\\plain.exe"));
    module = win::LoadLibraryExA("C:\\app\\plain.exe", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(win::FindResourceA(module, "inst", "dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_DATA_NOT_FOUND);
    win::FreeLibrary(module);

    // A missing file and a folder must give different errors, although both calls return null.
    EXPECT_EQ(win::LoadLibraryExA("C:\\app\\none.exe", nullptr, win::LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(win::LoadLibraryExA("C:\\app", nullptr, win::LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_ACCESS_DENIED);
}

TEST_F(ResourceTest, TheRunningProgramIsModuleNull) {
    // The test program carries no resources: the look-up reaches it and finds none.
    EXPECT_EQ(win::FindResourceA(nullptr, "inst", "dll"), nullptr);
    EXPECT_EQ(win::GetLastError(), win::ERROR_RESOURCE_DATA_NOT_FOUND);
    // Null stands for the running program in look-ups, but it is not a loaded module that can be
    // released.
    EXPECT_FALSE(win::FreeLibrary(nullptr));
}

// Damaged sections and trailers: an error, never a crash or a read past the file.
TEST_F(ResourceTest, DamagedSectionsAreRefused) {
    const std::string exe = MakeProgram({Bytes("dll", "inst", 0x0804, "0123456789"), Bytes("#16", "#1", 0x0804, "v")});
    const std::string host = machine.Host(exe);
    const std::string good = testing_support::ReadHostFile(host);
    // The trailer is the last kTrailerSize bytes of the file. It begins with the section's offset
    // in eight bytes, followed by its size in eight more; the damage cases below rely on this
    // layout.
    const std::size_t trailerAt = good.size() - win::res::kTrailerSize;
    std::uint64_t sectionAt = 0;
    // memcpy avoids an unaligned read, since the trailer can start at any offset in the buffer.
    std::memcpy(&sectionAt, good.data() + trailerAt, 8);
    // The section opens with an empty record, so the first real one starts kNullRecordSize bytes
    // later. Its first four bytes are the data size and the next four the header size.
    const std::size_t firstRecord = sectionAt + win::res::kNullRecordSize;

    // The string is taken by value, so good stays intact and a case carries only its own damage.
    // The replacement is as long as what it replaces, so later offsets still hold.
    auto put32 = [](std::string s, std::size_t at, std::uint32_t v) { return s.replace(at, 4, reinterpret_cast<const char*>(&v), 4); };
    auto put64 = [](std::string s, std::size_t at, std::uint64_t v) { return s.replace(at, 8, reinterpret_cast<const char*>(&v), 8); };
    struct Case {
        const char* what;
        std::string bytes;
        win::DWORD loadError;  // 0: opens, look-ups fail with findError
        win::DWORD findError;
    };
    // A short trailer is not recognised, so the file opens like a program without resources; the
    // other rows must fail on opening. The size ~0 - 8 is 2^64 - 9, so adding it to the offset
    // wraps round to nine below the offset. The last row keeps 20 bytes of the first record and
    // writes the matching size, kNullRecordSize + 20, into the trailer, so only walking the
    // records can reveal the cut.
    const Case cases[] = {
        {"trailer cut short", good.substr(0, good.size() - 3), 0, win::ERROR_RESOURCE_DATA_NOT_FOUND},
        {"offset past the file", put64(good, trailerAt, good.size() + 100), win::ERROR_BAD_FORMAT, 0},
        {"size that overflows", put64(good, trailerAt + 8, ~std::uint64_t{0} - 8), win::ERROR_BAD_FORMAT, 0},
        {"section not before the trailer", put64(good, trailerAt, sectionAt - 4), win::ERROR_BAD_FORMAT, 0},
        {"no empty first record", put32(good, sectionAt + 4, 0x40), win::ERROR_BAD_FORMAT, 0},
        {"data past the section", put32(good, firstRecord, 0x7FFFFFF0), win::ERROR_BAD_FORMAT, 0},
        {"data size that overflows", put32(good, firstRecord, 0xFFFFFFFF), win::ERROR_BAD_FORMAT, 0},
        {"header past the section", put32(good, firstRecord + 4, 0x1000), win::ERROR_BAD_FORMAT, 0},
        {"header too small", put32(good, firstRecord + 4, 8), win::ERROR_BAD_FORMAT, 0},
        {"name without its end", good.substr(0, firstRecord + 8) + std::string(24, 'A') + good.substr(firstRecord + 32),
         win::ERROR_BAD_FORMAT, 0},
        {"section cut in a record", good.substr(0, firstRecord + 20) + put64(put64(good.substr(trailerAt), 8, firstRecord + 20 - sectionAt), 0, sectionAt),
         win::ERROR_BAD_FORMAT, 0},
    };
    for (const Case& c : cases) {
        testing_support::WriteHostFile(host, c.bytes, true);
        // Clears the error of the previous case, which could otherwise satisfy the check when this
        // call sets none.
        win::SetLastError(0);
        win::HMODULE module = win::LoadLibraryExA(exe.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
        if (c.loadError != 0) {
            EXPECT_EQ(module, nullptr) << c.what;
            EXPECT_EQ(win::GetLastError(), c.loadError) << c.what;
            // Reached only when a damaged file was opened against expectation; the handle is
            // released so that the remaining cases can go on.
            if (module) win::FreeLibrary(module);
            continue;
        }
        ASSERT_NE(module, nullptr) << c.what;
        EXPECT_EQ(win::FindResourceA(module, "inst", "dll"), nullptr) << c.what;
        EXPECT_EQ(win::GetLastError(), c.findError) << c.what;
        win::FreeLibrary(module);
    }

    // Every byte of the section and trailer overwritten in turn: whatever is read stays inside.
    for (std::size_t at = sectionAt; at < good.size(); ++at) {
        // The values are all bits clear, all bits set, and the largest signed byte. In a size or
        // offset field they produce zeros, huge numbers and large positive ones.
        for (char v : {'\0', '\xFF', '\x7F'}) {
            // Starting from the good file again keeps the damage to a single byte. The whole
            // program is rewritten three times per position, so larger resources in this test
            // would slow it down quickly.
            std::string bytes = good;
            bytes[at] = v;
            testing_support::WriteHostFile(host, bytes, true);
            win::HMODULE module = win::LoadLibraryExA(exe.c_str(), nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
            // Refusal and success are both acceptable here, since a changed data byte leaves the
            // structure valid. Only what is read after a successful opening is checked.
            if (module == nullptr) continue;
            for (const char* name : {"inst", "#1"}) {
                win::HRSRC found = win::FindResourceA(module, name, name[0] == '#' ? "#16" : "dll");
                if (found == nullptr) continue;
                const win::DWORD size = win::SizeofResource(module, found);
                const void* p = win::LockResource(win::LoadResource(module, found));
                ASSERT_NE(p, nullptr);
                ASSERT_LE(size, good.size());
                // Reading the last byte touches the far end of the claimed range, and volatile
                // keeps the compiler from removing the read. Size zero is left out because size -
                // 1 would wrap to 0xFFFFFFFF.
                volatile char sink = size ? static_cast<const char*>(p)[size - 1] : 0;
                static_cast<void>(sink);
            }
            win::FreeLibrary(module);
        }
    }
}

// The same reader takes a .res file that the real resource compiler wrote.
TEST_F(ResourceTest, ReadsAResFileOfTheResourceCompiler) {
    if (!testing_support::HaveWindres()) GTEST_SKIP() << "x86_64-w64-mingw32-windres is not installed";
    const std::string res = machine.Host("C:\\rc\\app.res");
    testing_support::WriteHostFile(machine.Host("C:\\rc\\a.bin"), "abc");
    testing_support::WriteHostFile(machine.Host("C:\\rc\\b.bin"), "brennic bytes");
    std::string message;
    // LANGUAGE 4, 2 means primary language 4 with sublanguage 2, which is (2 << 10) | 4 = 0x0804,
    // the id looked up below. The script names host paths because the compiler runs as a host
    // program.
    ASSERT_TRUE(testing_support::CompileRc("LANGUAGE 4, 2\ninst dll \"" + machine.Host("C:\\rc\\a.bin") +
                                               "\"\nBrennic exe \"" + machine.Host("C:\\rc\\b.bin") + "\"\n",
                                           res, &message))
        << message;
    // The .res file is opened directly, with no executable around it, so the loader has to accept
    // this form as well as an attached section.
    win::HMODULE module = win::LoadLibraryExA("C:\\rc\\app.res", nullptr, win::LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(module, nullptr) << win::GetLastError();
    EXPECT_EQ(Data(module, win::FindResourceExA(module, "DLL", "inst", 0x0804)), "abc");
    EXPECT_EQ(Data(module, win::FindResourceA(module, "brennic", "exe")), "brennic bytes");
    win::FreeLibrary(module);
}

}  // namespace
