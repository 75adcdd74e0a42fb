#include "support_bundle/ini_scrub.h"

#include <array>
#include <vector>

#include "platform/gbk.h"

namespace installer {

namespace {

bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
char Lower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }

// The words of a name in lower case (see NamesPassword for where they split).
std::vector<std::string> Words(std::string_view name) {
    std::vector<std::string> words;
    std::string word;   // lower case
    std::string given;  // as written, for the case boundaries
    auto finish = [&] {
        if (!word.empty()) words.push_back(word);
        word.clear();
        given.clear();
    };
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t length = win::text::CharLength(name, i);
        const char c = name[i];
        i += length;
        if (length != 1 || !(IsUpper(c) || IsLower(c) || IsDigit(c))) {
            finish();
            continue;
        }
        if (!given.empty()) {
            const char before = given.back();
            if ((IsLower(before) && IsUpper(c)) || (IsDigit(before) != IsDigit(c))) {
                finish();
            } else if (IsLower(c) && IsUpper(before) && given.size() >= 2 && IsUpper(given[given.size() - 2])) {
                // "SQLPwd": the last capital of a run starts the next word.
                word.pop_back();
                given.pop_back();
                finish();
                word += Lower(before);
                given += before;
            }
        }
        word += Lower(c);
        given += c;
    }
    finish();
    return words;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// One line without its line end.
std::string ScrubLine(std::string_view line) {
    std::size_t p = 0;
    while (p < line.size() && IsBlank(line[p])) ++p;
    if (p < line.size() && (line[p] == ';' || line[p] == '#')) {
        while (p < line.size() && (line[p] == ';' || line[p] == '#' || IsBlank(line[p]))) ++p;
    }
    if (p >= line.size() || line[p] == '[') return std::string(line);
    // '=' is never the second byte of a GBK character (those start at 0x40).
    const std::size_t eq = line.find('=', p);
    if (eq == std::string_view::npos) return std::string(line);
    std::size_t keyEnd = eq;
    while (keyEnd > p && IsBlank(line[keyEnd - 1])) --keyEnd;
    if (!NamesPassword(line.substr(p, keyEnd - p))) return std::string(line);
    std::size_t valueBegin = eq + 1;
    while (valueBegin < line.size() && IsBlank(line[valueBegin])) ++valueBegin;
    std::size_t valueEnd = line.size();
    while (valueEnd > valueBegin && IsBlank(line[valueEnd - 1])) --valueEnd;
    if (valueBegin == valueEnd) return std::string(line);
    return std::string(line.substr(0, valueBegin)) + "***" + std::string(line.substr(valueEnd));
}

}  // namespace

bool NamesPassword(std::string_view key) {
    std::string lower;
    for (char c : key) lower += Lower(c);
    for (const char* part : {"password", "passwd", "passphrase", "密码"})
        if (lower.find(part) != std::string::npos) return true;
    static const std::array<std::string_view, 4> kWords = {"pw", "pwd", "pass", "pword"};
    for (const std::string& word : Words(key))
        for (std::string_view w : kWords)
            if (word == w) return true;
    return false;
}

std::string ScrubPasswords(std::string_view iniText) {
    std::string result;
    result.reserve(iniText.size());
    std::size_t begin = 0;
    while (begin < iniText.size()) {
        std::size_t end = iniText.find('\n', begin);
        std::size_t next = end == std::string_view::npos ? iniText.size() : end + 1;
        std::size_t contentEnd = end == std::string_view::npos ? iniText.size() : end;
        if (contentEnd > begin && iniText[contentEnd - 1] == '\r') --contentEnd;
        result += ScrubLine(iniText.substr(begin, contentEnd - begin));
        result += iniText.substr(contentEnd, next - contentEnd);
        begin = next;
    }
    return result;
}

}  // namespace installer
