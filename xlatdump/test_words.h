// Big-endian words for building translation files in tests.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

inline std::string words(std::initializer_list<std::uint32_t> values)
{
    std::string bytes;
    for (std::uint32_t v : values) {
        bytes.push_back(static_cast<char>(v >> 24));
        bytes.push_back(static_cast<char>(v >> 16));
        bytes.push_back(static_cast<char>(v >> 8));
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}
