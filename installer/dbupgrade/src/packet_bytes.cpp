/*
 * Writes a packet as one string of bytes and reads it back in the same order: the columns with
 * name and type, then the rows value by value. Numbers take 8 bytes in the machine's own byte
 * order, so the bytes suit two processes on one machine, not storage or transfer.
 */
#include "packet_bytes.h"

#include <cstdint>
#include <cstring>

#include "dbupgrade/db_error.h"

namespace dbupgrade {
namespace {

void PutNumber(std::string& out, std::uint64_t value) { out.append(reinterpret_cast<const char*>(&value), sizeof value); }

void PutText(std::string& out, const std::string& text) {
    // The length goes first, so text may hold any byte; "abc" takes 8 + 3 = 11 bytes.
    PutNumber(out, text.size());
    out += text;
}

class Reader {
public:
    explicit Reader(const std::string& bytes) : bytes_(bytes) {}
    std::uint64_t Number() {
        std::uint64_t value = 0;
        Need(sizeof value);
        // Copied, as a number after text may lie at an unaligned address.
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    std::string Text() {
        const std::uint64_t size = Number();
        Need(size);
        std::string text = bytes_.substr(at_, size);
        at_ += size;
        return text;
    }
    bool AtEnd() const { return at_ == bytes_.size(); }

private:
    void Need(std::uint64_t size) const {
        // Compared with what is left, because at_ + size could overflow for a broken length; at_
        // never passes the end.
        if (size > bytes_.size() - at_) throw DbError("The script store reader returned a broken result");
    }
    // Not a copy: the string must outlive the reader.
    const std::string& bytes_;
    std::size_t at_ = 0;
};

}  // namespace

std::string PacketToBytes(const DataPacket& packet) {
    std::string out;
    PutNumber(out, packet.columns.size());
    for (const DataColumn& column : packet.columns) {
        PutText(out, column.name);
        PutNumber(out, static_cast<std::uint64_t>(column.type));
    }
    PutNumber(out, packet.rows.size());
    // The width of a row is not written, so each row must have one value per column.
    for (const auto& row : packet.rows)
        for (const auto& value : row) {
            // The flag keeps NULL (8 bytes) apart from empty text (16 bytes, flag and length 0).
            PutNumber(out, value.has_value() ? 1 : 0);
            if (value) PutText(out, *value);
        }
    return out;
}

DataPacket PacketFromBytes(const std::string& bytes) {
    Reader in(bytes);
    DataPacket packet;
    const std::uint64_t columns = in.Number();
    for (std::uint64_t i = 0; i < columns; ++i) {
        DataColumn column;
        column.name = in.Text();
        column.type = static_cast<ColumnType>(in.Number());
        packet.columns.push_back(std::move(column));
    }
    const std::uint64_t rows = in.Number();
    for (std::uint64_t r = 0; r < rows; ++r) {
        std::vector<std::optional<std::string>> row;
        for (std::uint64_t i = 0; i < columns; ++i) {
            if (in.Number() != 0)
                row.emplace_back(in.Text());
            else
                row.emplace_back(std::nullopt);
        }
        packet.rows.push_back(std::move(row));
    }
    // Bytes left over mean that the counts do not match the content.
    if (!in.AtEnd()) throw DbError("The script store reader returned a broken result");
    return packet;
}

}  // namespace dbupgrade
