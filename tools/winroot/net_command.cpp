// winroot net: net start / net stop with the syntax and the output of Windows' net.exe (the
// machine's built-in command, the same one its batch files run).

#include <string>

#include "command.h"
#include "platform/commands.h"
#include "platform/gbk.h"

namespace winroot {
namespace {

const char* const kNetUsage =
    "winroot net start|stop NAME\n"
    "                                start service NAME and wait until it runs, or stop it and wait\n"
    "                                until it has stopped (net.exe's output); \"net start\" alone lists\n"
    "                                the running services";

int RunNet(const Args& args) {
    if (!args.empty() && IsHelp(args[0])) {
        Out(kNetUsage);
        return 0;
    }
    std::vector<std::string> gbk;
    for (const std::string& a : args) gbk.push_back(win::text::Utf8ToGbk(a));
    return win::commands::Net(gbk);
}

const CommandRegistration registration{"net", kNetUsage, RunNet};

}  // namespace
}  // namespace winroot
