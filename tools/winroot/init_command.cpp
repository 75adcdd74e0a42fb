// winroot init [DIR]: lays out a machine root (drive C:, the profile folders, an empty registry).

#include <cstdio>
#include <filesystem>

#include "command.h"
#include "platform/machine.h"

namespace winroot {
namespace {

int RunInit(const Args& args) {
    if (args.size() > 1 || (args.size() == 1 && IsHelp(args[0]))) {
        std::fprintf(stderr, "usage: winroot init [DIR]\n");
        return args.size() == 1 ? 0 : 1;
    }
    std::string root = args.empty() ? win::machine::Root()
                                    : std::filesystem::absolute(args[0]).lexically_normal().string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    win::machine::Create(root);
    std::printf("Machine root ready at %s\n", root.c_str());
    return 0;
}

const CommandRegistration registration{
    "init", "winroot init [DIR]              lay out a machine root (DIR or the chosen one) and print where",
    RunInit};

}  // namespace
}  // namespace winroot
