#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// CRC-32 as zlib computes it, so that the tests compare with Python's zlib.crc32.

inline constexpr std::array<std::uint32_t, 256> Crc32Table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < table.size(); ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}();

// The CRC of crc's bytes followed by these: start from 0, feed pieces in order.
constexpr std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (const char byte : bytes) {
        crc = Crc32Table[(crc ^ static_cast<unsigned char>(byte)) & 0xFFU] ^ (crc >> 8);
    }
    return ~crc;
}

static_assert(Crc32("123456789") == 0xCBF43926U);
static_assert(Crc32("6789", Crc32("12345")) == 0xCBF43926U);
