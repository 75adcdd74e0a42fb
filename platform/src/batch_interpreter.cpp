// The batch interpreter: what the system's batch files use, and nothing that a host shell does.
//
// A line is a program with arguments (quoted or unquoted), or one of the commands below. No
// line is ever handed to a host shell: "&", "|", "<", ">" and "^" are plain characters of the
// arguments, so no name or path written into a batch file can start a second command.
//
// As in cmd.exe, a batch file that starts a batch file (itself included) without "call" hands
// control over: the new file replaces it and the first never goes on. "call" runs the other
// file and comes back; the files being run are a list of frames on the heap, so neither a
// long chain of hand-overs nor deep calls grow the stack, and calls nest kCallNestingLimit
// deep at most before the whole run is aborted with cmd.exe's recursion message.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/commands.h"
#include "platform/gbk.h"
#include "platform/paths.h"
#include "process_internal.h"

namespace win::detail {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string TrimLeft(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return s.substr(i);
}

std::string TrimRight(std::string s) {
    while (!s.empty() && IsBlank(s.back())) s.pop_back();
    return s;
}

void Print(const std::string& gbk) {
    std::string utf8 = text::GbkToUtf8(gbk);
    std::fwrite(utf8.data(), 1, utf8.size(), stdout);
    std::fflush(stdout);
}

std::string CurrentWindowsDirectory() {
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr) return "C:\\";
    return paths::FromHost(buffer);
}

// %0..%9, %~dp0 (the batch file's folder with a trailing backslash), %* and %%.
std::string ExpandParameters(const std::string& line, const std::string& batchPath,
                             const std::vector<std::string>& args) {
    std::string out;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t len = text::CharLength(line, i);
        if (len == 1 && line[i] == '%' && i + 1 < line.size()) {
            char next = line[i + 1];
            if (next == '%') {
                out += '%';
                i += 2;
                continue;
            }
            if (next >= '0' && next <= '9') {
                int n = next - '0';
                out += n == 0 ? batchPath : (static_cast<std::size_t>(n) <= args.size() ? args[n - 1] : std::string());
                i += 2;
                continue;
            }
            if (next == '*') {
                for (std::size_t a = 0; a < args.size(); ++a) out += (a ? " " : "") + args[a];
                i += 2;
                continue;
            }
            if (line.compare(i, 5, "%~dp0") == 0) {
                std::string folder = paths::ParentOf(batchPath);
                if (folder.empty() || folder.back() != '\\') folder += '\\';
                out += folder;
                i += 5;
                continue;
            }
        }
        out.append(line, i, len);
        i += len;
    }
    return out;
}

int WaitChild(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

ProgramLineRunner& LineRunner() {
    static ProgramLineRunner runner;
    return runner;
}

constexpr std::size_t kCallNestingLimit = 1000;

// Runs one program line: a program of the machine or a built-in command. A line that names a
// batch file is not run here: the program is put into *batch for the caller to hand over to or
// call, and the result is 0.
int RunProgramLine(const std::string& line, std::optional<Program>* batch) {
    DWORD error = 0;
    std::optional<Program> program = ResolveCommandLine(nullptr, line, &error);
    if (!program) {
        std::string token = line.substr(0, line.find_first_of(" \t"));
        if (!token.empty() && token.front() == '"') {
            std::size_t close = line.find('"', 1);
            token = line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        }
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            Print("'" + token + "' is not recognized as an internal or external command,\r\n"
                  "operable program or batch file.\r\n");
            return 9009;
        }
        Print("The system cannot execute the specified program.\r\n");
        return 1;
    }
    if (LineRunner()) return LineRunner()(*program);
    if (program->kind == Program::Kind::Batch) {
        *batch = std::move(program);
        return 0;
    }
    if (program->kind == Program::Kind::Builtin) return RunBuiltin(*program);
    SpawnOptions options;
    pid_t pid = Spawn(*program, options, &error);
    if (pid <= 0) {
        Print(commands::SystemMessage(error) + "\r\n");
        return 1;
    }
    return WaitChild(pid);
}

// One batch file being run: its text, its parameters and where its next line starts.
struct BatchFrame {
    std::string windowsPath;
    std::vector<std::string> arguments;
    std::string text;
    std::size_t pos = 0;
};

std::optional<BatchFrame> LoadBatchFile(const std::string& windowsPath, std::vector<std::string> arguments) {
    std::optional<std::string> host = paths::ToHost(windowsPath);
    std::ifstream in(host.value_or(""), std::ios::binary);
    if (!host || !in) {
        Print("The system cannot find the path specified.\r\n");
        return std::nullopt;
    }
    std::stringstream content;
    content << in.rdbuf();
    return BatchFrame{windowsPath, std::move(arguments), content.str(), 0};
}

}  // namespace

void SetProgramLineRunner(ProgramLineRunner runner) { LineRunner() = std::move(runner); }

int RunBatchFile(const std::string& windowsPath, const std::vector<std::string>& arguments) {
    std::vector<BatchFrame> frames;
    if (std::optional<BatchFrame> first = LoadBatchFile(windowsPath, arguments)) frames.push_back(std::move(*first));
    else return 1;
    bool echo = true;
    int code = 0;
    while (!frames.empty()) {
        BatchFrame& frame = frames.back();
        if (frame.pos > frame.text.size()) {
            // The end of a called file: its caller goes on.
            frames.pop_back();
            continue;
        }
        std::size_t end = frame.text.find('\n', frame.pos);
        std::string raw = frame.text.substr(frame.pos, end == std::string::npos ? std::string::npos : end - frame.pos);
        frame.pos = end == std::string::npos ? frame.text.size() + 1 : end + 1;
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();

        std::string line = TrimLeft(ExpandParameters(raw, frame.windowsPath, frame.arguments));
        bool quiet = false;
        while (!line.empty() && line[0] == '@') {
            quiet = true;
            line = TrimLeft(line.substr(1));
        }
        line = TrimRight(line);
        if (line.empty() || line[0] == ':') continue;

        std::size_t wordEnd = 0;
        while (wordEnd < line.size() && !IsBlank(line[wordEnd]) && line[wordEnd] != '.' && line[wordEnd] != '"')
            ++wordEnd;
        std::string word = Lower(line.substr(0, wordEnd));
        std::string rest = TrimLeft(line.substr(wordEnd));
        if (word == "rem") continue;
        if (echo && !quiet) Print("\r\n" + CurrentWindowsDirectory() + ">" + line + "\r\n");

        if (word == "echo") {
            std::string what = Lower(rest);
            if (what == "off") echo = false;
            else if (what == "on") echo = true;
            else if (rest.empty() && line.size() == 4) Print(echo ? "ECHO is on.\r\n" : "ECHO is off.\r\n");
            else Print((rest.size() && rest[0] == '.' ? rest.substr(1) : rest) + "\r\n");
            continue;
        }
        if (word == "pause" || word == "title" || word == "cls" || word == "setlocal" || word == "endlocal") continue;
        if (word == "cd" || word == "chdir") {
            if (Lower(rest.substr(0, 2)) == "/d") rest = TrimLeft(rest.substr(2));
            if (rest.size() >= 2 && rest.front() == '"' && rest.back() == '"') rest = rest.substr(1, rest.size() - 2);
            if (rest.empty()) {
                Print(CurrentWindowsDirectory() + "\r\n");
                continue;
            }
            std::optional<std::string> target = paths::ToHost(rest);
            if (!target || ::chdir(target->c_str()) != 0) {
                Print("The system cannot find the path specified.\r\n");
                code = 1;
            }
            continue;
        }
        if (word == "exit") {
            // "exit /b" leaves this file (back to its caller); "exit" ends the whole run.
            std::vector<std::string> parts = SplitArguments(rest);
            const bool leaveFile = !parts.empty() && Lower(parts[0]) == "/b";
            const std::size_t k = leaveFile ? 1 : 0;
            if (k < parts.size()) code = std::atoi(parts[k].c_str());
            if (!leaveFile) return code;
            frames.pop_back();
            continue;
        }
        const bool call = word == "call";
        if (call && rest.empty()) continue;
        std::optional<Program> batch;
        code = RunProgramLine(call ? rest : line, &batch);
        if (!batch) continue;
        if (call && frames.size() >= kCallNestingLimit) {
            Print("******  B A T C H   R E C U R S I O N  exceeds STACK limits ******\r\n"
                  "Recursion Count=" + std::to_string(frames.size()) + ", call nests at most " +
                  std::to_string(kCallNestingLimit) + " batch files deep\r\n"
                  "******  B A T C H   PROCESSING IS   A B O R T E D  ******\r\n");
            return 1;
        }
        std::optional<BatchFrame> next = LoadBatchFile(batch->windowsPath, SplitArguments(batch->argumentText));
        if (!next) {
            code = 1;
            if (!call) frames.pop_back();  // the file handed over to is missing: nothing goes on here
            continue;
        }
        if (call) frames.push_back(std::move(*next));
        else frames.back() = std::move(*next);
    }
    return code;
}

int RunBuiltin(const Program& program) {
    std::vector<std::string> args = SplitArguments(program.argumentText);
    if (program.kind == Program::Kind::Batch) return RunBatchFile(program.windowsPath, args);
    if (program.builtin == "net") return commands::Net(args);
    if (program.builtin == "taskkill") return commands::Taskkill(args);
    if (program.builtin == "cmd") {
        // cmd [/d] [/s] /c LINE: the rest of the command line after the switch is one batch
        // line. /s takes away its first and last quotation marks whatever they enclose; without
        // it they go only when they are the line's only two.
        std::string text = TrimLeft(program.argumentText);
        bool stripQuotes = false;
        for (std::string head = Lower(text.substr(0, 2)); head == "/d" || head == "/s"; head = Lower(text.substr(0, 2))) {
            stripQuotes = stripQuotes || head == "/s";
            text = TrimLeft(text.substr(2));
        }
        std::string head = Lower(text.substr(0, 2));
        if (head != "/c" && head != "/k") return 0;
        std::string line = TrimLeft(text.substr(2));
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
        if (line.size() >= 2 && line.front() == '"' && line.back() == '"' &&
            (stripQuotes || line.find('"', 1) == line.size() - 1))
            line = line.substr(1, line.size() - 2);
        std::optional<Program> batch;
        int code = RunProgramLine(line, &batch);
        return batch ? RunBatchFile(batch->windowsPath, SplitArguments(batch->argumentText)) : code;
    }
    return 1;
}

}  // namespace win::detail

namespace win::commands {

int RunBatch(const std::string& windowsPath, const std::vector<std::string>& args) {
    return detail::RunBatchFile(windowsPath, args);
}

}  // namespace win::commands
