// SPDX-License-Identifier: GPL-2.0-or-later
// The entity-reference filters: text from standard input to standard output,
// with numeric character references such as &U-4e2d; or &C0-a440; turned
// into the 0x7F-separated escapes the typesetting macros read and, in the
// Big Five and Shift-JIS variants, every two-byte character wrapped in an
// escape of its own. The three programs share every line of the filter and
// differ only in the data of one filter_variant.
#pragma once

#include <array>
#include <cstddef>
#include <cstdio>

#include "io.h"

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

// The style of the variant the program is built as: each of the three
// compiles the core with ENTFILT_VARIANT naming its entry above.
extern message_style entfilt_style;

// Writes the banner and the filtered text of `in` to `out`, as the variant
// the program is built as. Arguments are ignored. Returns the exit status:
// 0, or 1 when the output could not be written (after a message on `err`).
// The end of the input, or a read error, ends the text; neither is a
// failure.
int run_entfilt(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);

// The same for any variant, for the tests and the fuzz target.
int filter_entities(const filter_variant& variant, std::FILE* in, std::FILE* out, std::FILE* err);
