// Windows command lines: the program token, the search for the executable, the argument split.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/gbk.h"
#include "platform/machine.h"
#include "platform/paths.h"
#include "process_internal.h"

namespace win::detail {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool HasExtension(std::string_view windowsPath) {
    std::string name = paths::NameOf(windowsPath);
    return name.find('.') != std::string::npos;
}

bool HasPathPart(std::string_view name) {
    for (std::size_t i = 0; i < name.size(); i += text::CharLength(name, i))
        if (name[i] == '\\' || name[i] == '/' || name[i] == ':') return true;
    return false;
}

// True when the host path lies in the host folder of one of the machine's drives (not Z:).
bool OnMachineDrive(const std::string& hostPath) {
    for (const machine::Drive& d : machine::Drives()) {
        if (d.letter == 'Z') continue;
        if (hostPath.compare(0, d.hostPath.size(), d.hostPath) == 0 &&
            (hostPath.size() == d.hostPath.size() || hostPath[d.hostPath.size()] == '/'))
            return true;
    }
    return false;
}

enum class Probe { Missing, Found, NotProgram, Denied, PathMissing };

// Looks at one candidate file (a Windows path) and fills the program when it can run.
Probe ProbeFile(const std::string& windowsPath, Program* program) {
    std::optional<std::string> host = paths::ToHost(windowsPath);
    if (!host) return Probe::PathMissing;
    struct stat st {};
    if (::stat(host->c_str(), &st) != 0) {
        std::string parent = host->substr(0, host->rfind('/'));
        struct stat pst {};
        return (::stat(parent.c_str(), &pst) == 0) ? Probe::Missing : Probe::PathMissing;
    }
    if (!S_ISREG(st.st_mode)) return Probe::Denied;
    std::string ext = Lower(paths::NameOf(windowsPath));
    std::size_t dot = ext.rfind('.');
    ext = dot == std::string::npos ? std::string() : ext.substr(dot);
    program->windowsPath = paths::FromHost(*host);
    program->hostPath = *host;
    if (ext == ".bat" || ext == ".cmd") {
        program->kind = Program::Kind::Batch;
        return Probe::Found;
    }
    char magic[4] = {};
    std::ifstream in(*host, std::ios::binary);
    in.read(magic, 4);
    bool elf = in.gcount() == 4 && std::memcmp(magic, "\x7f" "ELF", 4) == 0;
    bool script = in.gcount() >= 2 && magic[0] == '#' && magic[1] == '!';
    if (!elf && !script) return Probe::NotProgram;
    if ((st.st_mode & S_IXUSR) == 0) {
        // Windows knows no execute bit: a program unpacked onto the machine runs as it is. Host
        // files outside the machine are never changed.
        if (!OnMachineDrive(*host)) return Probe::Denied;
        mode_t mode = st.st_mode & 07777;
        mode |= (mode & 0444) >> 2;
        if (::chmod(host->c_str(), mode | S_IXUSR) != 0) return Probe::Denied;
    }
    program->kind = Program::Kind::Host;
    return Probe::Found;
}

DWORD ErrorOf(Probe p) {
    switch (p) {
        case Probe::NotProgram: return ERROR_BAD_EXE_FORMAT;
        case Probe::Denied: return ERROR_ACCESS_DENIED;
        case Probe::PathMissing: return ERROR_PATH_NOT_FOUND;
        default: return ERROR_FILE_NOT_FOUND;
    }
}

const char* const kBuiltins[] = {"net", "net1", "taskkill", "cmd"};

// Resolves one program name as CreateProcess does: ".exe" added when the name has no extension;
// a bare name is looked for in the current folder and the system folders, then among the
// built-in commands.
Probe ResolveName(const std::string& name, Program* program) {
    if (name.empty()) return Probe::Missing;
    std::string file = HasExtension(name) ? name : name + ".exe";
    std::string base = Lower(paths::NameOf(name));
    if (HasPathPart(name)) {
        Probe p = ProbeFile(file, program);
        // The system folder's own programs are the built-in commands, by their full path too.
        if (p != Probe::Missing || !paths::NamesEqual(paths::ParentOf(file), "C:\\Windows\\System32")) return p;
    }
    Probe worst = Probe::Missing;
    // As on Windows, the current folder comes first unless the environment names
    // NoDefaultCurrentDirectoryInExePath (whatever its value).
    const bool currentFolderFirst = std::getenv("NoDefaultCurrentDirectoryInExePath") == nullptr;
    for (const char* folder : {"", "C:\\Windows\\System32\\", "C:\\Windows\\"}) {
        if (HasPathPart(name)) break;
        if (*folder == '\0' && !currentFolderFirst) continue;
        Probe p = ProbeFile(std::string(folder) + file, program);
        if (p == Probe::Found) return p;
        if (p == Probe::NotProgram || p == Probe::Denied) worst = p;
    }
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".exe") == 0) base.resize(base.size() - 4);
    for (const char* b : kBuiltins) {
        if (base == b) {
            program->kind = Program::Kind::Builtin;
            program->builtin = base == "net1" ? "net" : base;
            program->windowsPath = "C:\\Windows\\System32\\" + program->builtin + ".exe";
            program->hostPath.clear();
            return Probe::Found;
        }
    }
    return worst;
}

}  // namespace

std::vector<std::string> SplitArguments(std::string_view text) {
    std::vector<std::string> args;
    std::size_t i = 0, n = text.size();
    while (true) {
        while (i < n && IsBlank(text[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(text[i]))) {
            std::size_t len = text::CharLength(text, i);
            if (len == 2) {
                arg.append(text.substr(i, 2));
                i += 2;
                continue;
            }
            char c = text[i];
            if (c == '\\') {
                std::size_t slashes = 0;
                while (i < n && text[i] == '\\') ++slashes, ++i;
                if (i < n && text[i] == '"') {
                    arg.append(slashes / 2, '\\');
                    if (slashes % 2 == 1) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(slashes, '\\');
                }
                continue;
            }
            if (c == '"') {
                if (quoted && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            arg += c;
            ++i;
        }
        args.push_back(std::move(arg));
    }
    return args;
}

std::optional<Program> ResolveCommandLine(const char* applicationName, std::string_view commandLine,
                                          DWORD* error) {
    Program program;
    std::size_t i = 0;
    while (i < commandLine.size() && IsBlank(commandLine[i])) ++i;
    std::string_view line = commandLine.substr(i);

    if (applicationName != nullptr && *applicationName != '\0') {
        // The command line then is the whole argv, its first token the program's own name.
        std::string name = applicationName;
        Probe p = HasPathPart(name) ? ProbeFile(name, &program) : ResolveName(name, &program);
        if (p != Probe::Found) {
            *error = ErrorOf(p);
            return std::nullopt;
        }
        std::size_t end = 0;
        if (!line.empty() && line[0] == '"') {
            end = line.find('"', 1);
            end = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            while (end < line.size() && !IsBlank(line[end])) end += text::CharLength(line, end);
        }
        program.argumentText = std::string(line.substr(end));
        return program;
    }

    if (line.empty()) {
        *error = ERROR_FILE_NOT_FOUND;
        return std::nullopt;
    }
    if (line[0] == '"') {
        std::size_t close = line.find('"', 1);
        std::string name(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        Probe p = ResolveName(name, &program);
        if (p != Probe::Found) {
            *error = ErrorOf(p);
            return std::nullopt;
        }
        program.argumentText = close == std::string_view::npos ? std::string() : std::string(line.substr(close + 1));
        return program;
    }
    // Unquoted: "C:\Program Files\a b.exe x" is tried as C:\Program, then C:\Program Files\a,
    // then C:\Program Files\a b.exe, the first program found wins.
    Probe first = Probe::Missing;
    bool firstSet = false;
    std::size_t pos = 0;
    while (pos < line.size()) {
        std::size_t end = pos;
        while (end < line.size() && !IsBlank(line[end])) end += text::CharLength(line, end);
        std::string name(line.substr(0, end));
        Program candidate;
        Probe p = ResolveName(name, &candidate);
        if (p == Probe::Found) {
            candidate.argumentText = std::string(line.substr(end));
            return candidate;
        }
        if (!firstSet) first = p, firstSet = true;
        if (end >= line.size()) break;
        pos = end;
        while (pos < line.size() && IsBlank(line[pos])) ++pos;
        if (pos >= line.size()) break;
    }
    *error = ErrorOf(first);
    return std::nullopt;
}

}  // namespace win::detail
