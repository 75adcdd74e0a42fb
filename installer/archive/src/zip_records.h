// Little-endian record building and the buffered archive output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace archive::detail {

class Bytes {
public:
    void U8(std::uint32_t v) { b_.push_back(static_cast<std::uint8_t>(v)); }
    // Keeps the low 16 bits, low byte first: 0x1234 is stored as 34 12. The cast in U8 drops the
    // higher bits without an error.
    void U16(std::uint32_t v) {
        U8(v);
        U8(v >> 8);
    }
    void U32(std::uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void U64(std::uint64_t v) {
        U32(static_cast<std::uint32_t>(v));
        U32(static_cast<std::uint32_t>(v >> 32));
    }
    void Append(const std::string& s) { b_.insert(b_.end(), s.begin(), s.end()); }
    void Append(const Bytes& other) { b_.insert(b_.end(), other.b_.begin(), other.b_.end()); }
    std::size_t size() const { return b_.size(); }
    const std::uint8_t* data() const { return b_.data(); }

private:
    std::vector<std::uint8_t> b_;
};

// Appends to an open host file through a large buffer and counts the bytes written.
class ArchiveOutput {
public:
    // The buffer starts uninitialised, which is fine because Flush reads only the first used_
    // bytes. The descriptor is borrowed: it must stay open until the last Flush, and the caller
    // closes it.
    explicit ArchiveOutput(int fd) : fd_(fd), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kSize)) {}
    void Write(const void* data, std::size_t size);  // throws ArchiveError
    void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
    void Flush();
    // Includes bytes still in the buffer, so it gives the position of the next byte relative to
    // where the descriptor stood at construction, with no Flush needed first.
    std::uint64_t offset() const { return offset_; }

private:
    static constexpr std::size_t kSize = 1 << 20;
    int fd_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t used_ = 0;
    std::uint64_t offset_ = 0;
};

}  // namespace archive::detail
