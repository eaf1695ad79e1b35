// SPDX-License-Identifier: GPL-2.0-or-later
// Builds PFB inputs for the tests: segments with their 6-byte headers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline std::string pfb_header(int type, std::uint32_t length)
{
    std::string header = {'\x80', static_cast<char>(type)};
    for (int shift = 0; shift < 32; shift += 8)
        header += static_cast<char>((length >> shift) & 0xff);
    return header;
}

inline std::string pfb_segment(int type, std::string_view data)
{
    return pfb_header(type, static_cast<std::uint32_t>(data.size())) + std::string(data);
}

inline std::string pfb_end()
{
    return "\x80\x03";
}

// Bytes 0, 1, 2, ... as the data of a binary segment.
inline std::string counting_bytes(std::size_t count)
{
    std::string data;
    for (std::size_t i = 0; i < count; ++i)
        data += static_cast<char>(i & 0xff);
    return data;
}

// The hexadecimal text of counting_bytes(count) as a binary segment gives it.
inline std::string counting_hex(std::size_t count)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text += digits[(i >> 4) & 15];
        text += digits[i & 15];
        if ((i + 1) % 30 == 0)
            text += '\n';
    }
    return text + '\n';
}
