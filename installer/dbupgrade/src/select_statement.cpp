/*
 * Parses and runs the small query language of the script store: SELECT * FROM a table, with
 * optional WHERE conditions joined by AND and an optional ORDER BY. ParseSelect cuts the text into
 * tokens and walks them once, left to right, into a SelectStatement. The caller then reads the
 * table which that statement names and hands its rows to EvaluateSelect, which filters first and
 * sorts what is left. Syntax errors come from the first step and unknown column names from the
 * second, both as DbError.
 */
#include "dbupgrade/select_statement.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "dbupgrade/db_error.h"
#include "platform/gbk.h"

namespace dbupgrade {
namespace {

enum class TokenKind { Name, Number, Text, Symbol, End };

// The text is held without its brackets or quotes, so only the kind tells the literal '5' from the
// number 5.
struct Token {
    TokenKind kind;
    std::string text;
};

bool IsNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

std::vector<Token> Tokenize(const std::string& sql) {
    std::vector<Token> tokens;
    std::size_t p = 0;
    const std::size_t n = sql.size();
    while (p < n) {
        const char c = sql[p];
        if (static_cast<unsigned char>(c) <= 32) {
            ++p;
        } else if (c == '[') {
            // Everything up to the bracket's end belongs to the name, so [a b] is one Name with a
            // blank in it.
            const std::size_t close = sql.find(']', p);
            if (close == std::string::npos) throw DbError("Unclosed [ in query");
            tokens.push_back({TokenKind::Name, sql.substr(p + 1, close - p - 1)});
            p = close + 1;
        } else if (IsNameChar(c) && !std::isdigit(static_cast<unsigned char>(c))) {
            const std::size_t start = p;
            while (p < n && IsNameChar(sql[p])) ++p;
            tokens.push_back({TokenKind::Name, sql.substr(start, p - start)});
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && p + 1 < n && std::isdigit(static_cast<unsigned char>(sql[p + 1])))) {
            // Steps over a digit or the minus sign alike. Numbers are whole: in 1.5 the point ends
            // the token and is then refused as an unexpected character.
            const std::size_t start = p++;
            while (p < n && std::isdigit(static_cast<unsigned char>(sql[p]))) ++p;
            tokens.push_back({TokenKind::Number, sql.substr(start, p - start)});
        } else if (c == '\'' || c == '"') {
            std::string text;
            ++p;
            bool closed = false;
            while (p < n) {
                if (sql[p] == c) {
                    // A doubled quote stands for one quote inside the text: 'it''s' gives it's.
                    // The other kind of quote needs no doubling.
                    if (p + 1 < n && sql[p + 1] == c) {
                        text += c;
                        p += 2;
                        continue;
                    }
                    ++p;
                    closed = true;
                    break;
                }
                const std::size_t length = win::text::CharLength(sql, p);
                text.append(sql, p, length);
                p += length;
            }
            if (!closed) throw DbError("Unclosed quote in query");
            tokens.push_back({TokenKind::Text, text});
        } else if ((c == '<' || c == '>') && p + 1 < n && (sql[p + 1] == '=' || (c == '<' && sql[p + 1] == '>'))) {
            // Tried before the single characters, or <= would fall apart into < and = and the
            // condition would not parse.
            tokens.push_back({TokenKind::Symbol, sql.substr(p, 2)});
            p += 2;
        } else if (c == '=' || c == '<' || c == '>' || c == '*' || c == ';') {
            tokens.push_back({TokenKind::Symbol, std::string(1, c)});
            ++p;
        } else {
            throw DbError(std::string("Unexpected character '") + c + "' in query");
        }
    }
    // The closing End token lets the parser look at its current token without a bounds check.
    tokens.push_back({TokenKind::End, ""});
    return tokens;
}

// Recursive descent over a token list that does not change after construction. at_ is the next
// token to be consumed; it moves only past a token that has been matched, and End is never
// consumed, so it stays inside the list.
class Parser {
public:
    explicit Parser(const std::string& sql) : tokens_(Tokenize(sql)) {}

    SelectStatement Parse() {
        SelectStatement statement;
        Keyword("SELECT");
        Symbol("*");
        Keyword("FROM");
        statement.table = Name();
        if (IsKeyword("WHERE")) {
            ++at_;
            statement.where.push_back(Condition());
            while (IsKeyword("AND")) {
                ++at_;
                statement.where.push_back(Condition());
            }
        }
        if (IsKeyword("ORDER")) {
            ++at_;
            Keyword("BY");
            statement.orderBy = Name();
            if (IsKeyword("ASC")) {
                ++at_;
            } else if (IsKeyword("DESC")) {
                ++at_;
                statement.descending = true;
            }
        }
        // One closing semicolon is accepted; anything behind it fails, so a text holding a second
        // statement is refused as a whole.
        if (tokens_[at_].kind == TokenKind::Symbol && tokens_[at_].text == ";") ++at_;
        if (tokens_[at_].kind != TokenKind::End) Fail();
        return statement;
    }

private:
    // The message quotes the current token, so it has to be called before at_ moves past the
    // offending one.
    [[noreturn]] void Fail() const {
        const Token& token = tokens_[at_];
        throw DbError(token.kind == TokenKind::End ? "Query ends unexpectedly"
                                                    : "Query not supported near '" + token.text + "'");
    }
    // Keywords are ordinary Name tokens compared without regard to letter case; a quoted 'where'
    // is a Text token and cannot match.
    bool IsKeyword(const char* word) const {
        return tokens_[at_].kind == TokenKind::Name && win::text::EqualsIgnoreCase(tokens_[at_].text, word);
    }
    void Keyword(const char* word) {
        if (!IsKeyword(word)) Fail();
        ++at_;
    }
    void Symbol(const char* symbol) {
        if (tokens_[at_].kind != TokenKind::Symbol || tokens_[at_].text != symbol) Fail();
        ++at_;
    }
    std::string Name() {
        if (tokens_[at_].kind != TokenKind::Name) Fail();
        return tokens_[at_++].text;
    }
    // Takes the column on the left and a literal on the right; two columns cannot be compared with
    // each other.
    SelectCondition Condition() {
        SelectCondition condition;
        condition.column = Name();
        const Token& op = tokens_[at_];
        // With * and ; ruled out, the symbols left are the six comparisons, which is what lets
        // Meets take its last case as >=.
        if (op.kind != TokenKind::Symbol || op.text == "*" || op.text == ";") Fail();
        condition.op = op.text;
        ++at_;
        const Token& value = tokens_[at_];
        if (value.kind == TokenKind::Number) {
            condition.value = value.text;
        } else if (value.kind == TokenKind::Text) {
            condition.value = value.text;
            condition.isText = true;
        } else if (IsKeyword("TRUE")) {
            // Jet's number for true, left unquoted so that Compare works on numbers for a Boolean
            // column.
            condition.value = "-1";
        } else if (IsKeyword("FALSE")) {
            condition.value = "0";
        } else {
            Fail();
        }
        ++at_;
        return condition;
    }

    std::vector<Token> tokens_;
    std::size_t at_ = 0;
};

// The first match wins, letter case ignored. A missing column throws, so the index returned is
// always valid for the table's columns.
std::size_t ColumnIndex(const DataPacket& table, const std::string& name) {
    for (std::size_t i = 0; i < table.columns.size(); ++i)
        if (win::text::EqualsIgnoreCase(table.columns[i].name, name)) return i;
    throw DbError("No column '" + name + "' in the table");
}

bool IsNumeric(ColumnType type) {
    return type == ColumnType::Integer || type == ColumnType::Boolean || type == ColumnType::Float;
}

// A stored value as a number: booleans as Jet holds them (true is -1).
double NumberOf(const std::string& value, ColumnType type) {
    // A stored 1 becomes -1 here, so it equals TRUE but not the literal 1.
    if (type == ColumnType::Boolean) return value == "0" || value.empty() ? 0 : -1;
    return std::strtod(value.c_str(), nullptr);
}

// Negative, zero or positive as a is below, equal to or above b.
int Compare(const std::string& a, const std::string& b, ColumnType type, bool textLiteral) {
    // Numbers are compared only when the column is numeric and the literal is unquoted: 10 is
    // above 9 as a number but below it as text. Otherwise ASCII letter case is ignored, so abc
    // equals ABC.
    if (IsNumeric(type) && !textLiteral) {
        const double x = NumberOf(a, type);
        const double y = std::strtod(b.c_str(), nullptr);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const std::string x = win::text::UpperAscii(a);
    const std::string y = win::text::UpperAscii(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool Meets(int order, const std::string& op) {
    if (op == "=") return order == 0;
    if (op == "<>") return order != 0;
    if (op == "<") return order < 0;
    if (op == ">") return order > 0;
    if (op == "<=") return order <= 0;
    return order >= 0;  // ">="
}

}  // namespace

SelectStatement ParseSelect(const std::string& sql) { return Parser(sql).Parse(); }

// Takes the table by value because kept rows are moved out of it. The WHERE columns are looked up
// before the first row, so an unknown name fails even on an empty table. The tests point into the
// statement, which must outlive the call.
DataPacket EvaluateSelect(const SelectStatement& statement, DataPacket table) {
    std::vector<std::pair<std::size_t, const SelectCondition*>> tests;
    for (const SelectCondition& condition : statement.where)
        tests.emplace_back(ColumnIndex(table, condition.column), &condition);

    DataPacket result;
    // Copied, not moved: the filter below still reads the column types from the table.
    result.columns = table.columns;
    for (auto& row : table.rows) {
        // Without conditions this is true for each row, so a query with no WHERE keeps them all.
        const bool keep = std::all_of(tests.begin(), tests.end(), [&](const auto& test) {
            const auto& value = row[test.first];
            // NULL meets no condition, not even <>.
            if (!value) return false;
            const ColumnType type = table.columns[test.first].type;
            return Meets(Compare(*value, test.second->value, type, test.second->isText), test.second->op);
        });
        if (keep) result.rows.push_back(std::move(row));
    }
    if (!statement.orderBy.empty()) {
        const std::size_t column = ColumnIndex(result, statement.orderBy);
        const ColumnType type = result.columns[column].type;
        // NULL sorts first, as in Jet.
        const auto less = [&](const auto& a, const auto& b) {
            const auto& x = a[column];
            const auto& y = b[column];
            // True only when a alone is NULL. Two NULLs count as equal, which the sort's ordering
            // rules require.
            if (!x || !y) return !x && y.has_value();
            if (IsNumeric(type)) return NumberOf(*x, type) < NumberOf(*y, type);
            return Compare(*x, *y, type, true) < 0;
        };
        // Descending swaps the arguments instead of reversing the result, so rows with equal keys
        // keep their table order both ways; NULLs then come last.
        if (statement.descending)
            std::stable_sort(result.rows.begin(), result.rows.end(), [&](const auto& a, const auto& b) { return less(b, a); });
        else
            std::stable_sort(result.rows.begin(), result.rows.end(), less);
    }
    return result;
}

}  // namespace dbupgrade
