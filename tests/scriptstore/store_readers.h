// Reading a script store back through independent readers: mdbtools' command-line tools,
// its C library libmdb (as the installer will), and the mdb-reader package under node.
// Every reader yields the same plain rows (texts in UTF-8), so tests compare them directly.
#pragma once

#include <gtest/gtest.h>
#include <mdbtools.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "jetwriter/script_store.h"
#include "jetwriter/text_codec.h"
#include "support/temp_machine.h"

namespace scriptstore_test {

// The tools are started through RunCommand; those that print JSON have each object turned into a
// row by FromJson, while libmdb is called in process and fills rows from its bound buffers. A test
// compares the result with Expected, passed through AsMdbToolsShowIt where the reader cannot show
// empty texts. Optional texts keep NULL and empty apart, and the defaulted comparison treats them
// as different.
struct StoredRow {
    long long serial{0};
    bool released{false};
    std::optional<std::string> content, guid, description;
    bool operator==(const StoredRow&) const = default;
};

// Used by GoogleTest in failure messages. Texts over 40 bytes are cut: a 100-byte script shows its
// first 40 bytes and "(100 bytes)". NULL is printed without quotes, so it differs from an empty
// text, shown as "".
inline std::ostream& operator<<(std::ostream& os, const StoredRow& r) {
    auto text = [](const std::optional<std::string>& t) {
        if (!t) return std::string("NULL");
        if (t->size() > 40) return "\"" + t->substr(0, 40) + "...\" (" + std::to_string(t->size()) + " bytes)";
        return "\"" + *t + "\"";
    };
    return os << "{" << r.serial << ", " << (r.released ? "yes" : "no") << ", " << text(r.content) << ", "
              << text(r.guid) << ", " << text(r.description) << "}";
}

inline std::optional<std::string> Utf8(const std::optional<std::u16string>& text) {
    if (!text) return std::nullopt;
    return jetwriter::Utf16ToUtf8(*text);
}

// What a faithful reader returns for rows written by the store.
inline std::vector<StoredRow> Expected(const std::vector<jetwriter::ScriptRow>& rows) {
    std::vector<StoredRow> out;
    for (const auto& r : rows) out.push_back({r.serialNum, r.isCommited, Utf8(r.content), Utf8(r.guid), Utf8(r.description)});
    return out;
}

// mdbtools' tools print an empty text as they print NULL: nothing.
inline std::vector<StoredRow> AsMdbToolsShowIt(std::vector<StoredRow> rows) {
    // The rows were taken by value, so resetting texts through these pointers changes the copy and
    // leaves the caller's rows alone.
    for (auto& r : rows)
        for (auto* t : {&r.content, &r.guid, &r.description})
            if (*t && (*t)->empty()) t->reset();
    return rows;
}

// An exit code of -1 means that the command could not be started or that its shell did not exit
// normally, so it never equals a real exit code.
struct CommandResult {
    int exitCode{-1};
    std::string out, err;
};

// Inside single quotes the shell treats everything literally except the quote itself, which is
// closed, escaped and reopened: it's becomes 'it'\''s'.
inline std::string Quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// A pipe from popen carries one stream only, so stderr goes to a scratch file and is read
// afterwards. This keeps messages out of the output that callers parse.
inline CommandResult RunCommand(const std::string& command) {
    testing_support::TempDir scratch;
    std::string errFile = scratch.path() + "/stderr";
    CommandResult result;
    FILE* pipe = popen((command + " 2>" + Quoted(errFile)).c_str(), "r");
    if (!pipe) return result;
    char buffer[65536];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    // The pipe is read to its end before this call, so a long output cannot block the command.
    // pclose waits for the shell to finish, so the stderr file is read only after that.
    int status = pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile, std::ios::binary);
    std::ostringstream text;
    text << err.rdbuf();
    result.err = text.str();
    return result;
}

// A missing key and a JSON null both become NULL; an empty string stays an empty text.
inline std::optional<std::string> TextField(const nlohmann::json& row, const char* key) {
    if (!row.contains(key) || row[key].is_null()) return std::nullopt;
    return row[key].get<std::string>();
}

inline StoredRow FromJson(const nlohmann::json& row) {
    StoredRow r;
    r.serial = row.at("serial_num").get<long long>();
    const auto& flag = row.at("is_commited");
    // Readers differ in how they give the flag: as a JSON boolean or as a number, where anything
    // but 0 means released. The at() calls throw if the serial or the flag is missing, so such a
    // row is not passed over silently.
    r.released = flag.is_boolean() ? flag.get<bool>() : flag.get<int>() != 0;
    r.content = TextField(row, "s_content");
    r.guid = TextField(row, "s_guid");
    r.description = TextField(row, "s_dec");
    return r;
}

// mdb-json prints one object per row and leaves NULL (and empty) columns out.
inline std::vector<StoredRow> ReadWithMdbJson(const std::string& file) {
    CommandResult run = RunCommand("mdb-json " + Quoted(file) + " sql_script");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<StoredRow> rows;
    std::istringstream lines(run.out);
    std::string line;
    // The output is a sequence of objects, not one JSON array, so each line is parsed by itself.
    while (std::getline(lines, line))
        if (!line.empty()) rows.push_back(FromJson(nlohmann::json::parse(line)));
    return rows;
}

inline std::string MdbToolsOutput(const std::string& tool, const std::string& file) {
    CommandResult run = RunCommand(tool + " " + Quoted(file));
    EXPECT_EQ(run.exitCode, 0) << tool << ": " << run.err;
    return run.out;
}

// Installs the pinned mdb-reader once per test program; skips the test when node or npm is
// missing on this machine.
inline std::string NodeDumpScript() {
    // The statics keep the outcome for later calls. Both are empty only before the first try, so a
    // failed installation is not repeated either.
    static std::string script;
    static std::string failure;
    if (script.empty() && failure.empty()) {
        if (RunCommand("command -v node && command -v npm").exitCode != 0) {
            failure = "skip";
        } else {
            std::string dest = testing_support::BuildDir() + "/node-tools/scriptstore-verify";
            CommandResult install =
                RunCommand(Quoted(testing_support::SourceDir() + "/scripts/install-test-node-tools") + " " + Quoted(dest));
            if (install.exitCode == 0)
                script = dest + "/dump-table.mjs";
            else
                failure = "installing mdb-reader failed: " + install.err;
        }
    }
    // One string carries three outcomes: the script's path, "skip", or a text containing "failed".
    // SKIP_WITHOUT_NODE tells them apart and must come before the string is used as a path.
    return failure.empty() ? script : failure;
}

// This has to be a macro: GTEST_SKIP and ASSERT_EQ return from the function they stand in, which
// must be the test body itself. The do-while makes it a single statement.
#define SKIP_WITHOUT_NODE(script)                                                                   \
    do {                                                                                            \
        if ((script) == "skip") GTEST_SKIP() << "node or npm is not installed: mdb-reader cannot run"; \
        ASSERT_EQ((script).find("failed"), std::string::npos) << (script);                          \
    } while (0)

inline std::vector<StoredRow> ReadWithMdbReader(const std::string& script, const std::string& file) {
    CommandResult run = RunCommand("node " + Quoted(script) + " " + Quoted(file) + " sql_script");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<StoredRow> rows;
    // Output of a failed run may not be JSON, and parsing it would throw and hide the failure
    // recorded above.
    if (run.exitCode != 0) return rows;
    for (const auto& row : nlohmann::json::parse(run.out)) rows.push_back(FromJson(row));
    return rows;
}

// Reads through libmdb's bind interface; NULL is told from empty text by the row's null mask,
// which the bind interface itself does not report.
inline std::vector<StoredRow> ReadWithLibmdb(const std::string& file, std::size_t bindSize = 0) {
    std::vector<StoredRow> rows;
    MdbHandle* mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
    EXPECT_NE(mdb, nullptr) << "libmdb cannot open " << file;
    // ASSERT macros need a function returning void, so this one records the failure with EXPECT
    // and leaves by hand before the null handle is used.
    if (!mdb) return rows;
    // Must precede the next line, since the buffers are sized from the handle's value; 0 keeps
    // libmdb's default.
    if (bindSize) mdb_set_bind_size(mdb, bindSize);
    std::size_t size = mdb->bind_size;
    // A writable array, because libmdb takes the table name as a non-const char pointer.
    char name[] = "sql_script";
    MdbTableDef* table = mdb_read_table_by_name(mdb, name, MDB_TABLE);
    EXPECT_NE(table, nullptr) << "libmdb finds no sql_script";
    if (table) {
        mdb_read_columns(table);
        EXPECT_EQ(table->num_cols, 5u);
        // libmdb keeps pointers to these buffers and writes every fetched row into them, so they
        // must not be resized or moved while rows are being read.
        std::vector<std::vector<char>> bound(table->num_cols, std::vector<char>(size + 1));
        std::vector<int> lengths(table->num_cols);
        // libmdb counts columns from 1, the vectors from 0: bound[0] belongs to column 1.
        for (unsigned i = 0; i < table->num_cols; ++i) mdb_bind_column(table, static_cast<int>(i + 1), bound[i].data(), &lengths[i]);
        mdb_rewind_table(table);
        std::vector<MdbField> fields(table->num_cols);
        while (mdb_fetch_row(table)) {
            int start = 0;
            size_t length = 0;
            // The fetch has already moved cur_row past the row it returned: after the first row of
            // a page it is 1 while the row lies at 0, hence the minus one. Cracking that row again
            // fills the is_null flags.
            mdb_find_row(mdb, static_cast<int>(table->cur_row) - 1, &start, &length);
            mdb_crack_row(table, start, length, fields.data());
            auto text = [&](unsigned i) -> std::optional<std::string> {
                if (fields[i].is_null) return std::nullopt;
                // Copies up to the first zero byte, so the text is kept when the next fetch
                // overwrites the buffer.
                return std::string(bound[i].data());
            };
            StoredRow r;
            // Bound values arrive as text, even numbers and flags. The indexes rely on the table's
            // column order: serial, released, content, GUID, description.
            r.serial = std::atoll(bound[0].data());
            r.released = std::atoi(bound[1].data()) != 0;
            r.content = text(2);
            r.guid = text(3);
            r.description = text(4);
            rows.push_back(r);
        }
        // The table definition refers to the handle, so it is freed before the handle is closed.
        mdb_free_tabledef(table);
    }
    mdb_close(mdb);
    return rows;
}

}  // namespace scriptstore_test
