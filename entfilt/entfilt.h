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

struct filter_variant {
    const char* version;        // between the braces of the banner
    const char* message_prefix; // the program's fixed name, for the write-error message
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
    {"entfiltb (MLT ver. 4.8.4)",
     "entfiltb: ", lead_bytes(std::array<std::array<int, 2>, 1>{{{0xA1, 0xFE}}})},
    {"entfiltj (MLT ver. 4.8.4)",
     "entfiltj: ", lead_bytes(std::array<std::array<int, 2>, 2>{{{0x81, 0x9F}, {0xE0, 0xEF}}})},
    {"entfilt (MLT ver. 4.8.4)", "entfilt: ", lead_bytes(std::array<std::array<int, 2>, 0>{})},
}};

// Writes the banner and the filtered text of `in` to `out`, then closes
// `out` through the shared output check. Returns the exit status: 0, or 1
// when the output could not be written (after a message on stderr). The
// end of the input, or a read error, ends the text; neither is a failure.
int entfilt_run(std::FILE* in, std::FILE* out, const filter_variant& variant);
