// winroot reg: query, add and delete registry keys and values with the syntax and the output of
// Windows' reg.exe.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "platform/gbk.h"
#include "platform/machine.h"
#include "platform/registry.h"
#include "reg_data.h"

namespace winroot {
namespace {

using win::DWORD;
using win::HKEY;
using win::LONG;

const char* const kRegUsage =
    "winroot reg query KEY [/v NAME | /ve] [/s]\n"
    "winroot reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f]\n"
    "winroot reg delete KEY [/v NAME | /ve | /va] [/f]\n"
    "                                KEY is ROOT\\SUBKEY, ROOT one of HKLM, HKCU, HKCR or their full names;\n"
    "                                /ve is the default value; /s with query searches the subkeys;\n"
    "                                TYPE is REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD,\n"
    "                                REG_QWORD, REG_BINARY or REG_NONE; REG_MULTI_SZ items are separated\n"
    "                                by \\0 or SEPARATOR; numbers are decimal or 0x hex, binary data hex\n"
    "                                digits (an odd count gets a leading 0); REG_DWORD needs /d, a\n"
    "                                REG_QWORD without /d is 0 and -N is its two's complement.\n"
    "                                Without /v or /ve, add sets the default value: to\n"
    "                                /t and /d, or to an empty REG_SZ. A root alone with a\n"
    "                                backslash (HKCU\\) and a doubled trailing backslash are no keys.\n"
    "                                Nothing is ever asked: add replaces an existing value and\n"
    "                                delete deletes with or without /f.";

const char* const kNotFound = "ERROR: The system was unable to find the specified registry key or value.";

// A parsed KEY argument: the root handle and the subkey are for the registry calls, the full root
// name is for the output.
struct KeyName {
    HKEY root = nullptr;
    std::string rootName;  // the full name, "HKEY_LOCAL_MACHINE"
    std::string subKey;    // GBK, no leading or trailing backslash; empty for the root itself

    std::string Full() const { return subKey.empty() ? rootName : rootName + "\\" + subKey; }
};

// One parsed command line. For the optional fields, absent and empty differ: no value means the
// key as a whole to query and delete, while an empty one means the default value.
struct Options {
    std::string operation;  // "query", "add" or "delete"
    KeyName key;
    std::optional<std::string> value;  // GBK; "" for /ve
    bool allValues = false;            // /va
    bool recurse = false;              // /s with query
    std::optional<std::string> type;
    std::optional<std::string> data;  // GBK
    std::optional<std::string> separator;
};

// True when the last character is a backslash of its own, not the second byte of a GBK character.
bool EndsWithBackslash(const std::string& gbk) {
    // The second byte of a GBK character can have the code of a backslash, so the text is stepped
    // through by whole characters. After the loop, last is the start of the final character; for a
    // two-byte character that is not the final byte, and the answer is false. Empty text leaves
    // npos and is false too.
    std::size_t last = std::string::npos;
    for (std::size_t i = 0; i < gbk.size(); i += win::text::CharLength(gbk, i)) last = i;
    return last != std::string::npos && last + 1 == gbk.size() && gbk[last] == '\\';
}

// Turns "hklm\Software\" into the root HKEY_LOCAL_MACHINE and the subkey "Software". The root may
// be abbreviated or full, in either case; other roots give nothing.
std::optional<KeyName> ParseKeyName(const std::string& utf8) {
    static const struct {
        const char* abbreviation;
        const char* name;
        HKEY key;
    } roots[] = {
        {"HKLM", "HKEY_LOCAL_MACHINE", win::HKEY_LOCAL_MACHINE},
        {"HKCU", "HKEY_CURRENT_USER", win::HKEY_CURRENT_USER},
        {"HKCR", "HKEY_CLASSES_ROOT", win::HKEY_CLASSES_ROOT},
    };
    std::string gbk = win::text::Utf8ToGbk(utf8);
    std::size_t slash = gbk.find('\\');  // the root part is ASCII: the first backslash ends it
    std::string first = gbk.substr(0, slash);
    for (const auto& r : roots) {
        if (!win::text::EqualsIgnoreCase(first, r.abbreviation) && !win::text::EqualsIgnoreCase(first, r.name)) continue;
        // A root without a backslash is a valid key with an empty subkey.
        if (slash == std::string::npos) return KeyName{r.key, r.name, std::string()};
        KeyName key{r.key, r.name, gbk.substr(slash + 1)};
        // One trailing backslash names the same key; reg.exe refuses a second one, and a root
        // followed by a backslash and nothing else.
        if (EndsWithBackslash(key.subKey)) key.subKey.pop_back();
        // "HKCU\" has become empty by now, "HKLM\A\\" still ends with a backslash, and "HKLM\\A"
        // starts with one: all three are refused.
        if (key.subKey.empty() || key.subKey[0] == '\\' || EndsWithBackslash(key.subKey)) return std::nullopt;
        return key;
    }
    return std::nullopt;
}

// Accepts "/v", "-v" and "/V". The whole rest of the argument is compared, so "/ve" is not taken
// for "/v".
bool OptionIs(const std::string& arg, const char* name) {
    return arg.size() >= 2 && (arg[0] == '/' || arg[0] == '-') && win::text::EqualsIgnoreCase(arg.substr(1), name);
}

// With an empty operation the hint names the general help, otherwise the help of that operation.
// The result is the exit code for the caller to return.
int SyntaxError(const std::string& operation) {
    Err("ERROR: Invalid syntax.");
    Err("Type \"winroot reg " + (operation.empty() ? std::string() : operation + " ") + "/?\" for usage.");
    return 1;
}

int KeyNameError() {
    Err("ERROR: Invalid key name.");
    Err("Type \"winroot reg /?\" for usage.");
    return 1;
}

// Prints the message for a registry error code and returns exit code 1 on every path, so callers
// can return its result directly.
int ReportError(LONG code) {
    switch (code) {
        case win::ERROR_FILE_NOT_FOUND: Err(kNotFound); break;
        case win::ERROR_ACCESS_DENIED: Err("ERROR: Access is denied."); break;
        case win::ERROR_REGISTRY_CORRUPT:
            Err("ERROR: The configuration registry database is corrupt.");
            Err("Mend the hive file below " + win::machine::StatePath("registry") + " or move it away.");
            break;
        case win::ERROR_INVALID_PARAMETER: Err("ERROR: The parameter is incorrect."); break;
        case win::ERROR_BAD_PATHNAME: return KeyNameError();
        default: Err("ERROR: The operation failed with error " + std::to_string(code) + ".");
    }
    return 1;
}

int Success() {
    Out("The operation completed successfully.");
    return 0;
}

// ---- reading a key

struct ValueItem {
    std::string name;
    DWORD type = 0;
    // The raw bytes as the registry returned them, including any terminating zeros;
    // reg::DisplayData makes them readable.
    std::string data;
};

// An empty name is the default value. A REG_DWORD named Port that holds 3306 gives "    Port
// REG_DWORD    0xcea".
std::string ValueLine(const ValueItem& v) {
    return "    " + (v.name.empty() ? std::string("(Default)") : v.name) + "    " + reg::TypeName(v.type) + "    " +
           reg::DisplayData(v.type, v.data);
}

// Asks for the size first, with no buffer, then reads into a buffer of that size. The value may
// grow between the two calls, hence the loop.
LONG ReadValue(HKEY key, const std::string& name, ValueItem& item) {
    DWORD size = 0;
    LONG rc = win::RegQueryValueExA(key, name.c_str(), nullptr, &item.type, nullptr, &size);
    while (rc == win::ERROR_SUCCESS) {
        item.name = name;
        item.data.assign(size, '\0');
        rc = win::RegQueryValueExA(key, name.c_str(), nullptr, &item.type, reinterpret_cast<win::BYTE*>(item.data.data()),
                                   &size);
        // The value may also have shrunk since the size was asked, so the buffer is cut to the
        // bytes really read.
        if (rc == win::ERROR_SUCCESS) item.data.resize(size);
        if (rc != win::ERROR_MORE_DATA) break;  // changed meanwhile: ask again with the new size
        // Puts back the state the loop condition wants, so that the next pass reads with the size
        // the failed call has left.
        rc = win::ERROR_SUCCESS;
    }
    return rc;
}

// Enumerates by index until the registry reports no more items, which is the normal end and
// therefore success.
LONG ReadValues(HKEY key, std::vector<ValueItem>& values) {
    for (DWORD i = 0;; ++i) {
        std::vector<char> name(16384);
        // The call replaces the buffer size with the length of the name, so it has to be set again
        // on each pass.
        DWORD nameSize = static_cast<DWORD>(name.size());
        LONG rc = win::RegEnumValueA(key, i, name.data(), &nameSize, nullptr, nullptr, nullptr, nullptr);
        if (rc == win::ERROR_NO_MORE_ITEMS) return win::ERROR_SUCCESS;
        if (rc != win::ERROR_SUCCESS) return rc;
        ValueItem item;
        // The enumeration gives only the name; type and data come from ReadValue. A value that
        // cannot be read, for example one deleted meanwhile, is left out without an error.
        if (ReadValue(key, std::string(name.data(), nameSize), item) == win::ERROR_SUCCESS) values.push_back(item);
    }
}

// Collects the names of the direct subkeys. On an error, the names found so far remain in the
// list, and Walk goes on with them.
LONG ReadSubkeys(HKEY key, std::vector<std::string>& names) {
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD size = sizeof name;
        LONG rc = win::RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (rc == win::ERROR_NO_MORE_ITEMS) return win::ERROR_SUCCESS;
        if (rc != win::ERROR_SUCCESS) return rc;
        names.emplace_back(name, size);
    }
}

// Calls visit for the key and every key below it, parents first, subkeys in name order.
void Walk(HKEY key, const std::string& fullName, const std::function<void(HKEY, const std::string&)>& visit) {
    visit(key, fullName);
    std::vector<std::string> subkeys;
    // The names are collected before the descent, so visit is not called in the middle of an
    // enumeration. The result is ignored: a key whose subkeys cannot be listed is still visited
    // itself.
    ReadSubkeys(key, subkeys);
    for (const std::string& name : subkeys) {
        win::ScopedKey sub;
        // A subkey that cannot be opened is passed over together with everything below it; the
        // walk continues with the next one.
        if (win::RegOpenKeyExA(key, name.c_str(), 0, win::KEY_READ, sub.put()) == win::ERROR_SUCCESS)
            Walk(sub.get(), fullName + "\\" + name, visit);
    }
}

// ---- the three operations

int Query(const Options& o) {
    // There are three kinds of query: one value of this key, one value searched through the
    // subtree, and a listing of values and subkeys. All of them need the key to open first.
    win::ScopedKey key;
    LONG rc = win::RegOpenKeyExA(o.key.root, o.key.subKey.c_str(), 0, win::KEY_READ, key.put());
    if (rc != win::ERROR_SUCCESS) return ReportError(rc);
    if (o.value && !o.recurse) {
        ValueItem item;
        rc = ReadValue(key.get(), *o.value, item);
        // Every key has a default value for reg.exe: one never set is shown as such.
        const bool unsetDefault = rc == win::ERROR_FILE_NOT_FOUND && o.value->empty();
        if (rc != win::ERROR_SUCCESS && !unsetDefault) return ReportError(rc);
        Out("");
        Out(o.key.Full());
        Out(unsetDefault ? "    (Default)    REG_SZ    (value not set)" : ValueLine(item));
        Out("");
        return 0;
    }
    if (o.value) {
        // The matches are collected before anything is printed, so that a search without a match
        // prints nothing but the error.
        std::vector<std::string> lines;
        int matches = 0;
        Walk(key.get(), o.key.Full(), [&](HKEY k, const std::string& full) {
            ValueItem item;
            // Keys without the value are skipped. This includes a default value that was never
            // set, which the query without /s shows as "(value not set)".
            if (ReadValue(k, *o.value, item) != win::ERROR_SUCCESS) return;
            lines.push_back(full);
            lines.push_back(ValueLine(item));
            lines.push_back("");
            ++matches;
        });
        if (matches == 0) return ReportError(win::ERROR_FILE_NOT_FOUND);
        Out("");
        for (const std::string& line : lines) Out(line);
        Out("End of search: " + std::to_string(matches) + " match(es) found.");
        return 0;
    }
    std::vector<ValueItem> values;
    std::vector<std::string> subkeys;
    // Both lists are read before the first output, so an error here leaves no half-printed
    // listing. With /s these lists only serve as that check, because Walk reads the key again.
    rc = ReadValues(key.get(), values);
    if (rc == win::ERROR_SUCCESS) rc = ReadSubkeys(key.get(), subkeys);
    if (rc != win::ERROR_SUCCESS) return ReportError(rc);
    Out("");
    if (o.recurse) {
        // Unlike the plain listing, this prints the line of each visited key even when it has no
        // values, followed by an empty line.
        Walk(key.get(), o.key.Full(), [](HKEY k, const std::string& full) {
            std::vector<ValueItem> here;
            ReadValues(k, here);
            Out(full);
            for (const ValueItem& v : here) Out(ValueLine(v));
            Out("");
        });
        return 0;
    }
    // The key's own line heads its values; a key without values lists only its subkeys.
    if (!values.empty()) Out(o.key.Full());
    for (const ValueItem& v : values) Out(ValueLine(v));
    if (!values.empty()) Out("");
    // Subkeys are printed with their full path, so a line can be used again as the KEY of another
    // command.
    for (const std::string& name : subkeys) Out(o.key.Full() + "\\" + name);
    return 0;
}

// Type and data are checked completely before the key is created, so a wrong argument leaves no
// new, empty key behind.
int Add(const Options& o) {
    DWORD type = win::REG_SZ;
    if (o.type) {
        std::optional<DWORD> t = reg::TypeFromName(*o.type);
        if (!t) {
            Err("ERROR: Invalid syntax. The type " + *o.type + " is not known.");
            return 1;
        }
        type = *t;
    }
    // A REG_DWORD has no empty form: reg.exe wants its /d. A REG_QWORD without /d is 0.
    if (type == win::REG_DWORD && !o.data) {
        Err("ERROR: Invalid syntax. Specify a valid numeric value.");
        return 1;
    }
    // Without /v, /ve, /t or /d the default value is set to an empty REG_SZ, as reg.exe does.
    std::string error;
    // The default separator is the two characters backslash and 0 as typed, not a zero byte.
    // Missing data is converted as empty text, which gives 0 for a REG_QWORD.
    std::optional<std::string> data = reg::DataFromText(type, o.data.value_or(""), o.separator.value_or("\\0"), &error);
    if (!data) {
        Err("ERROR: " + error);
        return 1;
    }
    win::ScopedKey key;
    // This call opens the key when it exists and creates it when it does not, so add needs no
    // separate check.
    LONG rc = win::RegCreateKeyExA(o.key.root, o.key.subKey.c_str(), 0, nullptr, win::REG_OPTION_NON_VOLATILE,
                                   win::KEY_ALL_ACCESS, nullptr, key.put(), nullptr);
    if (rc == win::ERROR_SUCCESS)
        rc = win::RegSetValueExA(key.get(), o.value.value_or("").c_str(), 0, type,
                                 reinterpret_cast<const win::BYTE*>(data->data()), static_cast<DWORD>(data->size()));
    if (rc != win::ERROR_SUCCESS) return ReportError(rc);
    return Success();
}

// Without a value name or /va, the key goes with all its subkeys; with either of them only values
// are deleted and the key stays.
int Delete(const Options& o) {
    if (!o.value && !o.allValues) {
        if (o.key.subKey.empty()) return KeyNameError();  // a root is never deleted
        LONG rc = win::RegDeleteTreeA(o.key.root, o.key.subKey.c_str());
        if (rc != win::ERROR_SUCCESS) return ReportError(rc);
        return Success();
    }
    win::ScopedKey key;
    LONG rc = win::RegOpenKeyExA(o.key.root, o.key.subKey.c_str(), 0, win::KEY_ALL_ACCESS, key.put());
    if (rc != win::ERROR_SUCCESS) return ReportError(rc);
    if (o.value) {
        rc = win::RegDeleteValueA(key.get(), o.value->c_str());
        if (rc != win::ERROR_SUCCESS) return ReportError(rc);
        return Success();
    }
    // All names are read before the first deletion, because deleting during an enumeration by
    // index would shift the remaining values and skip some.
    std::vector<ValueItem> values;
    rc = ReadValues(key.get(), values);
    for (const ValueItem& v : values) {
        // Stops at a failed read before anything is deleted, or at the first failed deletion;
        // values deleted before that stay deleted. A key without values counts as success.
        if (rc != win::ERROR_SUCCESS) break;
        rc = win::RegDeleteValueA(key.get(), v.name.c_str());
    }
    if (rc != win::ERROR_SUCCESS) return ReportError(rc);
    return Success();
}

// ---- syntax

// Fills o from the arguments after the operation and the key; false for a syntax error.
bool ParseOptions(const Args& args, Options& o) {
    // The operation decides which options exist: /s is a switch for query, takes a separator for
    // add, and is a syntax error for delete.
    const bool query = o.operation == "query", add = o.operation == "add", del = o.operation == "delete";
    // Stores the next argument in slot and moves the caller's index past it. It fails when the
    // slot is already filled or nothing follows. The argument is taken as it is, so "/v /f" means
    // a value named "/f".
    auto takeArgument = [&](std::size_t& i, std::optional<std::string>& slot) {
        if (slot || i + 1 >= args.size()) return false;
        slot = win::text::Utf8ToGbk(args[++i]);
        return true;
    };
    bool force = false;
    for (std::size_t i = 2; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool ok = true;
        if (OptionIs(a, "v")) {
            ok = !o.value && takeArgument(i, o.value);
        } else if (OptionIs(a, "ve")) {
            ok = !o.value;
            // An empty string, not an absent value: it is the name by which the registry functions
            // reach the default value.
            o.value = std::string();
        } else if (OptionIs(a, "va") && del) {
            ok = !o.allValues;
            o.allValues = true;
        } else if (OptionIs(a, "s") && query) {
            ok = !o.recurse;
            o.recurse = true;
        } else if (OptionIs(a, "s") && add) {
            // An empty separator could not split anything and is a syntax error.
            ok = takeArgument(i, o.separator) && !o.separator->empty();
        } else if (OptionIs(a, "t") && add) {
            ok = takeArgument(i, o.type);
        } else if (OptionIs(a, "d") && add) {
            ok = takeArgument(i, o.data);
        } else if (OptionIs(a, "f") && (add || del)) {
            // The variable exists only to refuse a second /f.
            ok = !force;
            force = true;
        } else {
            ok = false;
        }
        if (!ok) return false;
    }
    // /va excludes both /v and /ve, so Delete never has to choose between them.
    return !(o.allValues && o.value);
}

int RunReg(const Args& args) {
    if (args.empty() || IsHelp(args[0])) {
        (args.empty() ? Err : Out)(kRegUsage);
        return args.empty() ? 1 : 0;
    }
    Options o;
    // Stores the lower-case spelling from the list, whatever case was typed, because the later
    // comparisons with "query", "add" and "delete" are exact.
    for (const char* operation : {"query", "add", "delete"})
        if (win::text::EqualsIgnoreCase(args[0], operation)) o.operation = operation;
    if (o.operation.empty()) return SyntaxError("");
    // Has to come before the key is parsed, where "/?" would be reported as an invalid key name.
    if (args.size() >= 2 && IsHelp(args[1])) {
        Out(kRegUsage);
        return 0;
    }
    if (args.size() < 2) return SyntaxError(o.operation);
    std::optional<KeyName> key = ParseKeyName(args[1]);
    // The key is checked before the options, so when both are wrong the key is the one reported.
    if (!key) return KeyNameError();
    o.key = *key;
    if (!ParseOptions(args, o)) return SyntaxError(o.operation);
    if (o.operation == "query") return Query(o);
    if (o.operation == "add") return Add(o);
    return Delete(o);
}

const CommandRegistration registration{"reg", kRegUsage, RunReg};

}  // namespace
}  // namespace winroot
