// SPDX-License-Identifier: GPL-2.0-or-later
#include "pagesift_internal.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pagesift_model.h"

namespace
{

std::string key_of(const ref_entry& rec)
{
    return std::string(rec.key, rec.key_len);
}

std::string text_of(const ref_entry& rec)
{
    return std::string(rec.text, rec.text_len);
}

ref_entry parsed(std::string_view line)
{
    ref_entry rec{};
    EXPECT_EQ(parse_reference(line, rec), check_ok) << line;
    return rec;
}

// A record whose brace key normalises to `key` ("_" gives a blank).
ref_entry with_key(std::string_view key)
{
    ref_entry rec = parsed("+ a \\.{" + std::string(key) + "}\n");
    EXPECT_EQ(key_of(rec).size(), key.size());
    return rec;
}

} // namespace

TEST(PagesiftBraceKey, FoldsCapitalsTurnsUnderscoresToBlanksAndDropsBackslashes)
{
    EXPECT_EQ(key_of(parsed("+ zeta \\&{Beta_Gamma} 3\n")), "beta gamma");
    EXPECT_EQ(key_of(parsed("+ a \\.{a\\b\\\\c}\n")), "abc");
    // Only "A" to "Z" fold; other bytes, "{" included, pass unchanged.
    EXPECT_EQ(key_of(parsed("+ a \\.{\xC4Z{@[}\n")), "\xC4z{@[");
}

TEST(PagesiftBraceKey, EndsAtFirstClosingBraceEvenAfterBackslash)
{
    ref_entry rec = parsed("+ a \\.{ab\\}cd} x\n");
    EXPECT_EQ(key_of(rec), "ab");
    EXPECT_EQ(text_of(rec), "a \\.{ab\\}cd} x");
    EXPECT_EQ(key_of(parsed("+ a \\.{}\n")), "");
}

TEST(PagesiftBraceKey, AnyByteServesAsControlCode)
{
    EXPECT_EQ(key_of(parsed("+ a \\{{k}\n")), "k");
    EXPECT_EQ(key_of(parsed("+ a \\ {k}\n")), "k");
    EXPECT_EQ(key_of(parsed(std::string_view("+ a \\\0{k}\n", 10))), "k");
}

TEST(PagesiftCustomKey, FoldsCapitalsAndKeepsEverythingElse)
{
    EXPECT_EQ(key_of(parsed("+ k $\\Xy_Z $ 7\n")), "xy_z");
    EXPECT_EQ(key_of(parsed("+ k $\\A\\b{}_ $\n")), "a\\b{}_");
    EXPECT_EQ(key_of(parsed("+ k $\\ $\n")), "");
}

TEST(PagesiftKeyLength, CountsTheNormalisedKey)
{
    std::string k29(29, 'Q');
    EXPECT_EQ(key_of(parsed("+ a \\.{" + k29 + "}\n")), std::string(29, 'q'));
    EXPECT_EQ(key_of(parsed("+ a $\\" + k29 + " $\n")), std::string(29, 'q'));
    // Dropped backslashes do not count.
    EXPECT_EQ(key_of(parsed("+ a \\.{\\\\\\" + k29 + "}\n")).size(), 29u);

    ref_entry rec{};
    EXPECT_EQ(parse_reference("+ a \\.{" + k29 + "Q}\n", rec), check_key_too_long);
    EXPECT_EQ(parse_reference("+ a $\\" + k29 + "Q $\n", rec), check_key_too_long);
    // A key far beyond the store must still be counted, not written past it.
    EXPECT_EQ(parse_reference("+ a \\.{" + std::string(80, 'x') + "}\n", rec), check_key_too_long);
}

TEST(PagesiftText, DropsQuotedBlanksOfAlphaAndTheNewline)
{
    EXPECT_EQ(text_of(parsed("+ \"a  b c\"d \\.{k} tail  end\n")), "\"abc\"d \\.{k} tail  end");
    EXPECT_EQ(key_of(parsed("+ \"a  b c\"d \\.{k} tail\n")), "k");
    EXPECT_EQ(text_of(parsed("+  \\.{k}\n")), " \\.{k}");
    EXPECT_EQ(text_of(parsed("+ a \\.{k} no newline")), "a \\.{k} no newline");
    // A quote may reopen; blanks between pairs of quotes are unquoted.
    EXPECT_EQ(text_of(parsed("+ \"x y\"\"z w\" \\.{k}\n")), "\"xy\"\"zw\" \\.{k}");
}

TEST(PagesiftChecks, FirstFailingCheckWins)
{
    struct row {
        std::string_view line;
        sift_check check;
    };
    const std::vector<row> rows = {
        {"+", check_blank_after_plus},
        {"+\n", check_blank_after_plus},
        {"+x a \\.{k}\n", check_blank_after_plus},
        {"+ abc\n", check_blank_after_alpha},
        {"+ \"a b \\.{k}\n", check_blank_after_alpha},
        {"+ a ", check_backslash},
        {"+ a x{k}\n", check_backslash},
        {"+ a \\", check_control_code},
        {"+ a \\\n", check_left_brace},
        {"+ a \\.k}\n", check_left_brace},
        {"+ a \\.{k\n", check_right_brace},
        {"+ a $", check_custom_backslash},
        {"+ a $x $\n", check_custom_backslash},
        {"+ a $\\name\n", check_custom_space},
        {"+ a $\\name ", check_custom_dollar},
        {"+ a $\\name x\n", check_custom_dollar},
        // The form's own checks come before the key length.
        {"+ a \\.{xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\n", check_right_brace},
    };
    for (const row& r : rows) {
        ref_entry rec{};
        EXPECT_EQ(parse_reference(r.line, rec), r.check) << r.line;
    }
}

TEST(PagesiftOrder, UnsignedBytesAndShorterPrefixFirst)
{
    EXPECT_LT(compare_keys(with_key(""), with_key("a")), 0);
    EXPECT_LT(compare_keys(with_key("ab"), with_key("abc")), 0);
    EXPECT_LT(compare_keys(with_key("z"), with_key("\x80")), 0);
    EXPECT_LT(compare_keys(with_key("_"), with_key("a")), 0);
    EXPECT_EQ(compare_keys(with_key("same"), with_key("same")), 0);
    EXPECT_GT(compare_keys(with_key("b"), with_key("abc")), 0);
    // Keys alike in their first eight bytes, and keys holding NULs.
    EXPECT_LT(compare_keys(with_key("abcdefgh"), with_key("abcdefgh\x01")), 0);
    EXPECT_GT(compare_keys(with_key("abcdefghz"), with_key("abcdefghy_")), 0);
    EXPECT_LT(compare_keys(with_key("ab"), with_key(std::string_view("ab\0", 3))), 0);
    EXPECT_LT(compare_keys(with_key(std::string_view("ab\0", 3)), with_key("ab\x01")), 0);
}

namespace
{

// Sorts a group of records with these keys and gives back their order.
std::vector<std::uint16_t> group_order(const std::vector<std::string>& keys)
{
    ref_entry store[16]{};
    for (std::size_t i = 0; i < keys.size(); ++i)
        store[i] = with_key(keys[i]);
    return sorted_order(store, keys.size());
}

} // namespace

TEST(PagesiftOrder, EqualKeysKeepInputOrder)
{
    EXPECT_EQ(group_order({"m", "b", "m", "", "z", "b", "m", "\xff", "a"}),
              (std::vector<std::uint16_t>{3, 8, 1, 5, 0, 2, 6, 4, 7}));
    // Keys that differ only after their sixth or eighth byte.
    EXPECT_EQ(group_order({"abcdefghz", "abcdefgh", "abcdefghz", "b", "abcdefgha", "abcdefgh",
                           "abcdefghzz", "abcdefg"}),
              (std::vector<std::uint16_t>{7, 1, 5, 4, 0, 2, 6, 3}));
    EXPECT_EQ(group_order({"abcdefz", "abcdef", "abcdefa", "abcdeg", "abcdef", "abcdee"}),
              (std::vector<std::uint16_t>{5, 1, 4, 2, 0, 3}));
}

namespace
{

std::uint32_t next_random(std::uint32_t& seed)
{
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
}

// Keys of up to `max_len` bytes drawn from `alphabet`.
std::vector<std::string> random_keys(std::size_t count, std::string_view alphabet,
                                     std::size_t max_len, std::uint32_t& seed)
{
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < count; ++i) {
        std::string key;
        std::size_t len = next_random(seed) % (max_len + 1);
        for (std::size_t k = 0; k < len; ++k)
            key += alphabet[next_random(seed) % alphabet.size()];
        keys.push_back(key);
    }
    return keys;
}

// Sorts a group with these keys and compares the result with a plain
// stable sort by compare_keys.
void expect_stable_sort_order(const std::vector<std::string>& keys)
{
    static ref_entry store[group_max];
    for (std::size_t i = 0; i < keys.size(); ++i)
        store[i] = with_key(keys[i]);
    ASSERT_EQ(sorted_order(store, keys.size()), model_order(store, keys.size()))
        << keys.size() << " keys";
}

} // namespace

// Keys from a tiny alphabet share long prefixes and often repeat, so the
// shortcut through the packed key bytes is tried in every situation; keys
// over every byte value but the two that end or change a brace key give
// each of the six packed bytes its own pass. Group sizes straddle the
// change from insertion to the byte-wise sort.
TEST(PagesiftOrder, MatchesStableSortOnCrowdedAndWideKeys)
{
    std::string wide;
    for (int c = 0; c < 256; ++c)
        if (c != '}' && c != '\\')
            wide += static_cast<char>(c);
    std::uint32_t seed = 12345;
    for (std::size_t size : {0, 1, 2, 31, 32, 33, 150, 299, 300}) {
        for (int round = 0; round < 4; ++round) {
            expect_stable_sort_order(random_keys(size, "ab\x80", 11, seed));
            expect_stable_sort_order(random_keys(size, wide, 29, seed));
        }
    }
    // Every key alike in its first six bytes, or in all of them.
    std::vector<std::string> alike = random_keys(300, "ab", 4, seed);
    for (std::string& key : alike)
        key = "prefix" + key;
    expect_stable_sort_order(alike);
    expect_stable_sort_order(std::vector<std::string>(300, "same"));
}
