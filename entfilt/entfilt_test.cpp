// SPDX-License-Identifier: GPL-2.0-or-later
#include "entfilt_internal.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "entfilt_model.h"
#include "streams.h"

namespace
{

// Runs the filter in-process on a file, which is read in whole blocks.
std::string filter(const std::string& input, variant_id variant)
{
    input_bytes in(input);
    captured_output out;
    EXPECT_EQ(filter_entities(filter_variants[variant], in.stream(), out.stream(), stderr), 0);
    return out.text();
}

const std::string plain_banner = "\\def\\CNSpreproc{entfilt (MLT ver. 4.8.4)}";
const std::string big_five_banner = "\\def\\CNSpreproc{entfiltb (MLT ver. 4.8.4)}";
const std::string utf8_escape = "\x7f"
                                "72\x7fUTF8\x7f\x7f\"04E\x7f\"02D\x7f";

// A reference or a two-byte character cut by the end of a read block must
// come out exactly as if it had been read in one piece.
TEST(EntfiltBlocks, ReferenceAcrossTheBlockBoundary)
{
    constexpr std::size_t block = 64 * 1024;
    const std::string cns_escape = "\x7f"
                                   "72\x7f"
                                   "CNS1\x7f\x7f\"04E\x7f\"02D\x7f";
    for (std::size_t before = 1; before <= 10; ++before) {
        std::string input = std::string(block - before, 'x') + "&U-4e2d;&C1-4";
        std::string expected =
            plain_banner + std::string(block - before, 'x') + utf8_escape + "&C1-4";
        EXPECT_EQ(filter(input, variant_plain), expected) << "cut " << before;

        input = std::string(block - before, 'x') + "&C1-4e2d;&";
        expected = plain_banner + std::string(block - before, 'x') + cns_escape + "&";
        EXPECT_EQ(filter(input, variant_plain), expected) << "cut " << before;
    }
}

TEST(EntfiltBlocks, TwoByteCharacterAcrossTheBlockBoundary)
{
    constexpr std::size_t block = 64 * 1024;
    std::string input(block - 1, 'x');
    input += "\xa4\x40";
    EXPECT_EQ(filter(input, variant_big_five), big_five_banner + std::string(block - 1, 'x') +
                                                   "\x7f\xa4\x7f"
                                                   "64\x7f");
}

TEST(EntfiltBlocks, OutputLargerThanItsBuffer)
{
    // Every two input bytes become seven, well past the output buffer.
    std::string input, expected = big_five_banner;
    for (int i = 0; i < 100000; ++i) {
        input += "\xa4\xa4";
        expected += "\x7f\xa4\x7f"
                    "164\x7f";
    }
    EXPECT_EQ(filter(input, variant_big_five), expected);
}

TEST(EntfiltRuns, EachRunStartsAfresh)
{
    // An unfinished reference or two-byte character must not leak into the
    // next run in the same process.
    EXPECT_EQ(filter("&U-4e", variant_big_five), big_five_banner + "&U-4e");
    EXPECT_EQ(filter("2d;", variant_big_five), big_five_banner + "2d;");
    EXPECT_EQ(filter("\xa4", variant_big_five), big_five_banner + "\x7f\xa4\x7f");
    EXPECT_EQ(filter("\x40", variant_big_five), big_five_banner + "\x40");
}

// Random text from the bytes that matter to the rules, so that references
// whole, broken and cut short turn up in every arrangement and at every
// offset of the eight-byte scan and of the read blocks.
TEST(EntfiltRules, BlockFilterAgreesWithTheRulesOnRandomText)
{
    static constexpr std::string_view alphabet = "&&&UUCC0178XYZ--aFf9g;;x\n\x7f\x80\xa0"
                                                 "\xa4\xa4\xe0\xef\xf0\xfe\xff";
    std::uint32_t seed = 12345;
    const std::array<variant_id, 3> variants = {variant_big_five, variant_shift_jis, variant_plain};
    for (int round = 0; round < 600; ++round) {
        std::string input;
        seed = seed * 1664525u + 1013904223u;
        std::size_t length = 1 + (seed >> 8) % 60;
        for (std::size_t k = 0; k < length; ++k) {
            seed = seed * 1664525u + 1013904223u;
            input += alphabet[(seed >> 8) % alphabet.size()];
        }
        for (variant_id v : variants)
            ASSERT_EQ(filter(input, v), filter_by_rules(input, filter_variants[v]))
                << "round " << round;
    }
    std::string long_input;
    while (long_input.size() < 300000) {
        seed = seed * 1664525u + 1013904223u;
        long_input += alphabet[(seed >> 8) % alphabet.size()];
    }
    for (variant_id v : variants)
        EXPECT_EQ(filter(long_input, v), filter_by_rules(long_input, filter_variants[v]));
}

} // namespace
