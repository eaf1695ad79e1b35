// SPDX-License-Identifier: GPL-2.0-or-later
// What the unit tests and the fuzz target need of the filters' core: the
// three programs share every line of the filter and differ only in the
// data of one filter_variant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

#include "entfilt.h"

struct filter_variant {
    const char* name;           // the program's fixed name, in its messages
    const char* version;        // between the braces of the banner
    std::array<bool, 256> lead; // bytes that start a two-byte character
};

// Lead bytes from the inclusive ranges [first, last]; an empty list makes a
// variant without two-byte characters.
template <std::size_t N>
constexpr std::array<bool, 256> lead_bytes(const std::array<std::array<int, 2>, N>& ranges)
{
    std::array<bool, 256> lead{};
    for (const std::array<int, 2>& range : ranges)
        for (int b = range[0]; b <= range[1]; ++b)
            lead[static_cast<std::size_t>(b)] = true;
    return lead;
}

enum variant_id { variant_big_five, variant_shift_jis, variant_plain };

inline constexpr std::array<filter_variant, 3> filter_variants = {{
    {"entfiltb", "entfiltb (MLT ver. 4.8.4)",
     lead_bytes(std::array<std::array<int, 2>, 1>{{{0xA1, 0xFE}}})},
    {"entfiltj", "entfiltj (MLT ver. 4.8.4)",
     lead_bytes(std::array<std::array<int, 2>, 2>{{{0x81, 0x9F}, {0xE0, 0xEF}}})},
    {"entfilt", "entfilt (MLT ver. 4.8.4)", lead_bytes(std::array<std::array<int, 2>, 0>{})},
}};

// Each of the three programs compiles the core with ENTFILT_VARIANT naming
// its entry above; this runs any variant, for the tests and the fuzz target.
int filter_entities(const filter_variant& variant, std::FILE* in, std::FILE* out, std::FILE* err);
