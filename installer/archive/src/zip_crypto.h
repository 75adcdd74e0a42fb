// The traditional PKWARE password scheme: three 32-bit keys stirred by every plain byte. Each
// entry starts from the password afresh; the first 12 bytes of its data are a random header
// whose last byte lets a reader reject a wrong password early.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace archive::detail {

inline constexpr std::size_t kCryptHeaderSize = 12;

struct CrcTable {
    std::array<std::uint32_t, 256> t{};
    constexpr CrcTable() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
    }
};
inline constexpr CrcTable kCrcTable{};

class ZipCryptoKeys {
public:
    explicit ZipCryptoKeys(std::string_view password) {
        for (char c : password) Update(static_cast<std::uint8_t>(c));
    }

    void Decrypt(std::uint8_t* data, std::size_t n) {
        std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
        for (std::size_t i = 0; i < n; ++i) data[i] = DecryptByte(k0, k1, k2, data[i]);
        k0_ = k0, k1_ = k1, k2_ = k2;
    }

    void Encrypt(std::uint8_t* data, std::size_t n) {
        std::uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t c = data[i];
            data[i] = static_cast<std::uint8_t>(c ^ KeyByte(k2));
            Stir(k0, k1, k2, c);
        }
        k0_ = k0, k1_ = k1, k2_ = k2;
    }

    // Decrypts two independent runs at once. Each byte's keys wait on the byte before, so one
    // run keeps the processor waiting most of the time; two interleaved runs overlap the waits.
    static void DecryptTwo(ZipCryptoKeys& a, std::uint8_t* pa, std::size_t na, ZipCryptoKeys& b, std::uint8_t* pb,
                           std::size_t nb) {
        std::size_t both = na < nb ? na : nb;
        std::uint32_t a0 = a.k0_, a1 = a.k1_, a2 = a.k2_;
        std::uint32_t b0 = b.k0_, b1 = b.k1_, b2 = b.k2_;
        for (std::size_t i = 0; i < both; ++i) {
            pa[i] = DecryptByte(a0, a1, a2, pa[i]);
            pb[i] = DecryptByte(b0, b1, b2, pb[i]);
        }
        a.k0_ = a0, a.k1_ = a1, a.k2_ = a2;
        b.k0_ = b0, b.k1_ = b1, b.k2_ = b2;
        a.Decrypt(pa + both, na - both);
        b.Decrypt(pb + both, nb - both);
    }

private:
    static std::uint8_t KeyByte(std::uint32_t k2) {
        std::uint32_t t = (k2 | 2) & 0xFFFF;
        return static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
    }
    static std::uint8_t DecryptByte(std::uint32_t& k0, std::uint32_t& k1, std::uint32_t& k2, std::uint8_t in) {
        std::uint8_t c = static_cast<std::uint8_t>(in ^ KeyByte(k2));
        Stir(k0, k1, k2, c);
        return c;
    }
    static void Stir(std::uint32_t& k0, std::uint32_t& k1, std::uint32_t& k2, std::uint8_t c) {
        k0 = kCrcTable.t[(k0 ^ c) & 0xFF] ^ (k0 >> 8);
        k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
        k2 = kCrcTable.t[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
    }
    void Update(std::uint8_t c) { Stir(k0_, k1_, k2_, c); }

    std::uint32_t k0_ = 0x12345678u, k1_ = 0x23456789u, k2_ = 0x34567890u;
};

}  // namespace archive::detail
