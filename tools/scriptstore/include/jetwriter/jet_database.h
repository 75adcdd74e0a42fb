// A writer for Jet 4 database files: tables of plain columns, no indexes, written in one go.
// The catalog (MSysObjects on page 2) is made from the tables given.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace jetwriter {

enum class ColumnType : std::uint8_t {
    Boolean = 0x01,   // yes/no, held in the null mask; never NULL
    Integer = 0x03,   // 16-bit
    Long = 0x04,      // 32-bit
    DateTime = 0x08,  // days since 1899-12-30 as a double
    Text = 0x0A,      // up to 255 characters
    Ole = 0x0B,       // long binary
    Memo = 0x0C,      // long text
};

struct Column {
    std::string name;         // ASCII
    ColumnType type;
    std::uint16_t maxChars{0};  // Text only: 1..255
};

struct Null {};
// Boolean: bool; Integer and Long: std::int32_t; DateTime: double; Text and Memo:
// std::u16string; Ole: bytes. Null for a NULL value (not allowed for Boolean).
using Value = std::variant<Null, bool, std::int32_t, double, std::u16string, std::vector<std::uint8_t>>;
using Row = std::vector<Value>;

struct Table {
    std::string name;  // ASCII
    std::vector<Column> columns;
    std::vector<Row> rows;  // stored, and so delivered by readers, in this order
};

// The whole file image. creationDate is stamped into the header (days since 1899-12-30).
// Throws JetError for a value that does not suit its column or a table the format cannot hold.
std::vector<std::uint8_t> BuildJetDatabase(const std::vector<Table>& tables, double creationDate);

}  // namespace jetwriter
