#include "clearout/removal_switches.h"

#include "platform/gbk.h"

namespace clearout {

namespace {

// "/LOG="C:\a b\x.log"" as one argument (a caller that quoted only the value): the quotes go.
std::string Unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    return value;
}

std::string WithTrailingBackslash(std::string folder) {
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
    return folder + "\\";
}

}  // namespace

RemovalSwitches ParseRemovalSwitches(const std::vector<std::string>& arguments) {
    RemovalSwitches s;
    std::vector<std::string> seen;
    for (const std::string& argument : arguments) {
        const std::size_t equals = argument.find('=');
        const std::string name = win::text::UpperAscii(argument.substr(0, equals));
        const bool hasValue = equals != std::string::npos;
        const std::string value = hasValue ? Unquoted(argument.substr(equals + 1)) : std::string();
        for (const std::string& earlier : seen)
            if (earlier == name) throw installer::SwitchError(argument + ": given twice");
        seen.push_back(name);
        const bool valued = name == "/LOG" || name == "/FROMCOPY";
        if (valued != hasValue || (valued && value.empty()))
            throw installer::SwitchError(argument + (valued ? ": needs a value" : ": takes no value"));
        if (name == "/SILENT" || name == "/VERYSILENT") {
            if (s.mode != installer::SetupMode::Interactive) throw installer::SwitchError(argument + ": only one of /SILENT and /VERYSILENT");
            s.mode = name == "/SILENT" ? installer::SetupMode::Silent : installer::SetupMode::VerySilent;
        } else if (name == "/SUPPRESSMSGBOXES") {
            s.suppressMsgBoxes = true;
        } else if (name == "/?" || name == "/HELP") {
            s.help = true;
        } else if (name == "/REMOVEDATA") {
            s.removeData = true;
        } else if (name == "/FRESH") {
            s.fresh = true;
        } else if (name == "/LOG") {
            s.logFile = value;
        } else if (name == "/FROMCOPY") {
            s.fromCopy = WithTrailingBackslash(value);
        } else {
            throw installer::SwitchError(argument + ": unknown switch (see /?)");
        }
    }
    if (s.removeData && !s.fresh)
        throw installer::SwitchError("/REMOVEDATA deletes the clinic's database: it needs /FRESH as well; nothing was changed");
    return s;
}

std::string RemovalSwitchesHelp() {
    return "Clearout - removes Kanvio from this PC and keeps the clinic's data.\n"
           "\n"
           "  /SILENT, /VERYSILENT  no window and no question; errors go to the log\n"
           "  /SUPPRESSMSGBOXES   errors go to the log only (in a window: no error dialog)\n"
           "  /LOG=\"file\"         write a log of every step\n"
           "  /REMOVEDATA /FRESH  delete the database too, after an archive of it was written to\n"
           "                      <drive>:\\VelmoraBack\\ and read back complete\n"
           "  /?                  this text\n"
           "\n"
           "Kept: VelmoraMySQL\\data (the database), conf\\config.ini, conf\\BakConfig.ini,\n"
           "VelmoraMySQL\\my.ini, the picture and backup folders and every file the package did not\n"
           "bring. A later install into the same folder upgrades the kept database.\n"
           "\n"
           "Exit codes: 0 removed; 1 start-up failure, nothing removed; 2 declined; 3010 removed, a\n"
           "restart finishes it; 4 failed part-way (the log says what is left); 6 another install or\n"
           "removal is running.\n";
}

}  // namespace clearout
