// winroot: the command-line tool of the machine root.
//
//   winroot [--root DIR] COMMAND [ARGUMENTS]
//
// The machine root is DIR, else $KANVIO_MACHINE_ROOT, else the default of the stand-in.

#include <cstdio>
#include <exception>
#include <string>

#include "command.h"
#include "platform/machine.h"

namespace {

// The command part is built from the registered usage texts, so a new sub-command appears here by
// registering itself.
void PrintUsage(std::FILE* stream) {
    std::fprintf(stream,
                 "usage: winroot [--root DIR] COMMAND [ARGUMENTS]\n"
                 "The machine root is DIR, else $KANVIO_MACHINE_ROOT, else %s.\n\nCommands:\n",
                 "~/.local/share/kanvio-machine");
    for (const winroot::Command& c : winroot::Commands()) std::fprintf(stream, "%s\n", c.usage.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    winroot::Args args(argv + 1, argv + argc);
    std::string root;
    std::size_t next = 0;
    // Only options before the command name are read here; later ones, such as --free of drive, go
    // to the handler. Help is excluded because "--help" also starts with "--" and would end as an
    // unknown option.
    while (next < args.size() && args[next].rfind("--", 0) == 0 && !winroot::IsHelp(args[next])) {
        const std::string& option = args[next];
        // A "--root" without a following argument falls through to the unknown option error. When
        // the option is repeated, the last one counts.
        if (option == "--root" && next + 1 < args.size()) {
            root = args[next + 1];
            next += 2;
        } else if (option.rfind("--root=", 0) == 0) {
            root = option.substr(7);
            ++next;
        } else {
            std::fprintf(stderr, "winroot: unknown option %s\n", option.c_str());
            PrintUsage(stderr);
            return 1;
        }
    }
    if (next >= args.size() || winroot::IsHelp(args[next])) {
        PrintUsage(next >= args.size() ? stderr : stdout);
        return next >= args.size() ? 1 : 0;
    }
    const winroot::Command* command = winroot::FindCommand(args[next]);
    if (!command) {
        std::fprintf(stderr, "winroot: unknown command %s\n", args[next].c_str());
        PrintUsage(stderr);
        return 1;
    }
    try {
        // An empty root, also from a bare "--root=", leaves the choice to the platform code. The
        // call is inside the try block so that its exceptions also become a message and exit code
        // 1.
        if (!root.empty()) win::machine::UseRoot(root);
        return command->run(winroot::Args(args.begin() + static_cast<long>(next) + 1, args.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "winroot: %s\n", e.what());
        return 1;
    }
}
