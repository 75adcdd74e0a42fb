#include "unattended/setup_switches.h"

#include <set>

#include "installer/install_context.h"

namespace installer {

namespace {

// Changes ASCII letters only, whatever the locale. The result serves comparisons and switch names;
// folder and file values keep their case.
std::string Upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

struct Split {
    std::string name;  // upper case, without the slash
    std::optional<std::string> value;
    std::string given;  // the name as written, for the messages
};

// Both callers first check for the leading slash and at least one more character. The cut is at
// the first '=', so /log=a=b gives name LOG, value a=b and given log. Without '=' the value is
// nullopt, while /LOG= gives an empty string.
Split SplitSwitch(const std::string& argument) {
    const std::size_t eq = argument.find('=');
    if (eq == std::string::npos) return {Upper(argument.substr(1)), std::nullopt, argument.substr(1)};
    return {Upper(argument.substr(1, eq - 1)), argument.substr(eq + 1), argument.substr(1, eq - 1)};
}

// A bare /UPGRADE is an error rather than a yes, and an empty value fails at the last throw.
bool YesNo(const Split& s) {
    if (!s.value) throw SwitchError("/" + s.name + " needs a value: /" + s.name + "=yes or /" + s.name + "=no");
    const std::string v = Upper(*s.value);
    if (v == "YES") return true;
    if (v == "NO") return false;
    throw SwitchError("/" + s.given + "=" + *s.value + ": the value must be yes or no");
}

void NoValue(const Split& s) {
    if (s.value) throw SwitchError("/" + s.name + " takes no value");
}

std::string Value(const Split& s, const char* what) {
    if (!s.value || s.value->empty()) throw SwitchError("/" + s.name + " needs " + what + ": /" + s.name + "=\"...\"");
    return *s.value;
}

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The folder must be a full path below a drive root: a relative folder would depend on where
// the deployment tool starts the installer, and a drive root would be emptied by the
// preparation of a clean target.
std::string InstallFolder(const Split& s) {
    std::string dir = Value(s, "a folder");
    if (dir.find('"') != std::string::npos)
        throw SwitchError("/DIR=" + dir +
                          ": a folder name holds no quotation mark (a backslash right before the closing quotation "
                          "mark hides it: write the folder without its trailing backslash)");
    // The length test comes first because the others index three characters. D:Kanvio fails at the
    // third character, a network path at the first.
    if (dir.size() < 3 || !IsLetter(dir[0]) || dir[1] != ':' || dir[2] != '\\')
        throw SwitchError("/DIR=" + dir + ": the folder must be a full path such as D:\\Kanvio");
    dir = AddTrailingBackslash(dir);
    // The check above guarantees a letter, a colon and a backslash, so a length of three means
    // nothing follows them, as in D:\.
    if (dir.size() == 3) throw SwitchError("/DIR=" + dir + ": a drive root cannot be the installation folder");
    return dir;
}

}  // namespace

SetupSwitches ParseSetupSwitches(const std::vector<std::string>& arguments) {
    SetupSwitches result;
    std::set<std::string> seen;
    bool silent = false, verySilent = false;
    for (const std::string& argument : arguments) {
        if (argument.size() < 2 || argument[0] != '/')
            throw SwitchError("\"" + argument + "\" is not a switch (switches start with /; see /?)");
        const Split s = SplitSwitch(argument);
        if (!seen.insert(s.name == "?" ? "HELP" : s.name).second) throw SwitchError("/" + s.name + " is given twice");
        if (s.name == "SILENT") {
            NoValue(s);
            silent = true;
        } else if (s.name == "VERYSILENT") {
            NoValue(s);
            verySilent = true;
        } else if (s.name == "DIR") {
            result.dir = InstallFolder(s);
        } else if (s.name == "CONTINUE") {
            result.continueIntoFolder = YesNo(s);
        } else if (s.name == "UPGRADE") {
            result.upgrade = YesNo(s);
        } else if (s.name == "FRESH") {
            NoValue(s);
            result.fresh = true;
        } else if (s.name == "ROLLBACK") {
            result.rollback = YesNo(s);
        } else if (s.name == "LOG") {
            result.logFile = Value(s, "a file");
        } else if (s.name == "NORUN") {
            NoValue(s);
            result.noRun = true;
        } else if (s.name == "SUPPRESSMSGBOXES") {
            NoValue(s);
            result.suppressMsgBoxes = true;
        } else if (s.name == "WHATIF") {
            NoValue(s);
            result.whatIf = true;
        } else if (s.name == "?" || s.name == "HELP") {
            NoValue(s);
            result.help = true;
        } else {
            throw SwitchError("/" + s.given + " is not a switch of this installer (see /?)");
        }
    }
    if (silent && verySilent) throw SwitchError("/SILENT and /VERYSILENT exclude each other");
    if (result.fresh && result.upgrade && seen.count("UPGRADE"))
        throw SwitchError("/FRESH confirms /UPGRADE=no and cannot go with /UPGRADE=yes");
    result.given = !arguments.empty();
    result.mode = verySilent ? SetupMode::VerySilent : silent ? SetupMode::Silent : SetupMode::Interactive;
    return result;
}

std::optional<std::string> LogFileSwitch(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument.size() < 2 || argument[0] != '/') continue;
        const Split s = SplitSwitch(argument);
        // An empty value does not end the search: /LOG= followed by /LOG=a.txt gives a.txt, where
        // the full parse throws.
        if (s.name == "LOG" && s.value && !s.value->empty()) return s.value;
    }
    return std::nullopt;
}

std::string SetupSwitchesHelp() {
    return "Usage: Brennic [switches]   (the launcher passes its switches on to the installer)\n"
           "\n"
           "Without switches the installer is the interactive wizard.\n"
           "\n"
           "  /SILENT             the window shows the progress only; no question is asked\n"
           "  /VERYSILENT         no window at all\n"
           "  /DIR=\"X:\\folder\"     the installation folder (otherwise the default folder)\n"
           "  /CONTINUE=yes|no    install into a non-empty folder that holds no installation (default no)\n"
           "  /UPGRADE=yes|no     keep the database of an existing installation (default yes); no means\n"
           "                      a fresh install that deletes the old database and needs /FRESH\n"
           "  /FRESH              confirms that /UPGRADE=no deletes the old database\n"
           "  /ROLLBACK=yes|no    undo the installation after a failure (default yes)\n"
           "  /LOG=\"file\"         a log of the run (UTF-8), also in interactive runs\n"
           "  /NORUN              do not start the product at the end\n"
           "  /SUPPRESSMSGBOXES   error dialogs go to the log only (implied by /VERYSILENT)\n"
           "  /COLLECT=\"file.zip\" a support bundle of this PC's installation (logs, settings without\n"
           "                      passwords, registry, services, drives, versions); nothing is installed\n"
           "  /WHATIF             print what the run would do with these switches and end with the code\n"
           "                      it would end with before its first change; nothing is changed, no window\n"
           "  /? or /HELP         this text\n"
           "\n"
           "Exit codes:\n"
           "  0  installed\n"
           "  1  start-up failed (bad switches, the installer's version block or build settings)\n"
           "  2  cancelled or declined before any change\n"
           "  3  failed before the extraction\n"
           "  4  failed after changes began (the log says whether the undo ran)\n"
           "  5  cancelled during the run\n"
           "  6  another installation is running (nothing changed)\n";
}

}  // namespace installer
