#include "shell/text_wrap.h"

namespace installer {

namespace {

// Length of the UTF-8 sequence that starts with byte c (1 for a stray continuation byte).
std::size_t SequenceLength(unsigned char c) {
    if (c >= 0xF0) return 4;
    if (c >= 0xE0) return 3;
    if (c >= 0xC0) return 2;
    return 1;
}

struct Token {
    std::string text;
    bool space = false;
};

// Words of ASCII letters, runs of spaces, and every non-ASCII character on its own (a break
// is allowed before and after it).
std::vector<Token> Tokenize(std::string_view line) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ' ' || c == '\t') {
            std::size_t j = i;
            while (j < line.size() && (line[j] == ' ' || line[j] == '\t')) ++j;
            tokens.push_back({std::string(line.substr(i, j - i)), true});
            i = j;
        } else if (c >= 0x80) {
            std::size_t len = std::min(SequenceLength(c), line.size() - i);
            tokens.push_back({std::string(line.substr(i, len)), false});
            i += len;
        } else {
            std::size_t j = i;
            while (j < line.size() && static_cast<unsigned char>(line[j]) < 0x80 && line[j] != ' ' && line[j] != '\t')
                ++j;
            tokens.push_back({std::string(line.substr(i, j - i)), false});
            i = j;
        }
    }
    return tokens;
}

// Splits at hard line ends: CR LF, LF or CR.
std::vector<std::string_view> HardLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.push_back(text.substr(start, i - start));
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    lines.push_back(text.substr(start));
    return lines;
}

// Breaks a word that alone is wider than the box between its characters.
void BreakLongWord(const std::string& word, double width, const TextMeasure& measure,
                   std::vector<std::string>& lines, std::string& current) {
    std::size_t i = 0;
    while (i < word.size()) {
        std::size_t len = std::min(SequenceLength(static_cast<unsigned char>(word[i])), word.size() - i);
        std::string next = current + word.substr(i, len);
        if (!current.empty() && measure(next) > width) {
            lines.push_back(current);
            current = word.substr(i, len);
        } else {
            current = next;
        }
        i += len;
    }
}

}  // namespace

std::vector<std::string> WrapText(std::string_view utf8, double width, const TextMeasure& measure) {
    std::vector<std::string> lines;
    for (std::string_view hard : HardLines(utf8)) {
        std::string current;
        std::string pendingSpace;
        bool wrapped = false;  // the current line began at a soft break
        for (const Token& token : Tokenize(hard)) {
            if (token.space) {
                // Spaces at the start of a wrapped line are dropped; leading spaces of a
                // paragraph are kept.
                if (!current.empty() || !wrapped) pendingSpace += token.text;
                continue;
            }
            std::string candidate = current + pendingSpace + token.text;
            if (measure(candidate) <= width) {
                current = std::move(candidate);
            } else if (current.empty() && pendingSpace.empty()) {
                BreakLongWord(token.text, width, measure, lines, current);
            } else {
                if (!current.empty()) lines.push_back(current);
                current.clear();
                wrapped = true;
                if (measure(token.text) <= width) current = token.text;
                else BreakLongWord(token.text, width, measure, lines, current);
            }
            pendingSpace.clear();
        }
        lines.push_back(current);
    }
    return lines;
}

}  // namespace installer
