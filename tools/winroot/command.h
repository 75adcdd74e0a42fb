// Sub-commands of winroot and the terminal side of its output.
//
// A sub-command lives in a file of its own and registers itself with a namespace-scope
//   const winroot::CommandRegistration registration{"name", "usage lines", Handler};
// Handlers get the arguments after the command name, in UTF-8 as the terminal gave them, and
// return the exit code (0 success, 1 failure). The machine root is chosen before they run.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace winroot {

using Args = std::vector<std::string>;
using Handler = int (*)(const Args& args);

struct Command {
    std::string name;
    std::string usage;  // one or more lines, each starting with "winroot <name>"
    Handler run;
};

class CommandRegistration {
public:
    CommandRegistration(const char* name, const char* usage, Handler run);
};

// The registered commands, sorted by name.
std::vector<Command> Commands();
const Command* FindCommand(std::string_view name);

// Writes text held as GBK to stdout or stderr as UTF-8 (the terminal's encoding), with a newline.
void Out(std::string_view gbk);
void Err(std::string_view gbk);

// True for "/?", "-h", "--help".
bool IsHelp(std::string_view arg);

}  // namespace winroot
