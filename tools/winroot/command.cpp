/*
 * Holds the sub-commands in one shared table, which registration objects fill during static
 * initialisation and which lookup and the sorted listing read afterwards.
 */
#include "command.h"

#include <algorithm>
#include <cstdio>

#include "platform/gbk.h"

namespace winroot {

namespace {

// A static inside a function is built on the first call, so a registration can use the table in
// whatever order the source files are initialised.
std::vector<Command>& Table() {
    static std::vector<Command> table;
    return table;
}

void Write(std::FILE* stream, std::string_view gbk) {
    std::string utf8 = win::text::GbkToUtf8(gbk);
    utf8 += '\n';
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
}

}  // namespace

CommandRegistration::CommandRegistration(const char* name, const char* usage, Handler run) {
    Table().push_back(Command{name, usage, run});
}

std::vector<Command> Commands() {
    std::vector<Command> sorted = Table();
    std::sort(sorted.begin(), sorted.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    return sorted;
}

const Command* FindCommand(std::string_view name) {
    for (const Command& c : Table())
        if (c.name == name) return &c;
    // The pointer refers into the table, so it stays valid only until another registration.
    return nullptr;
}

void Out(std::string_view gbk) { Write(stdout, gbk); }
void Err(std::string_view gbk) { Write(stderr, gbk); }

bool IsHelp(std::string_view arg) { return arg == "/?" || arg == "-h" || arg == "--help"; }

}  // namespace winroot
