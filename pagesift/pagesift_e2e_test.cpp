// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

// A reference line with a brace key, padded with "x" after the key so the
// line has `width` characters before its newline.
std::string padded_line(const std::string& key, std::size_t width)
{
    // The prefix "+ a \.{key} " is eight characters plus the key, so `width` must not be smaller
    // than that or the unsigned subtraction wraps; for key "k" and width 97 the prefix is 9
    // characters and 88 "x" follow.
    std::string line = "+ a \\.{" + key + "} ";
    line += std::string(width - line.size(), 'x');
    return line + "\n";
}

std::string numbered_key(int i)
{
    char key[16];
    // Three zero-padded digits make byte order match numeric order for 0 to 999, so 7 gives
    // "k007", which sorts before "k010".
    std::snprintf(key, sizeof key, "k%03d", i);
    return key;
}

} // namespace

TEST(Pagesift, SortsEachPageAndClosesIt)
{
    // Twenty-nine bytes is the longest key accepted, since a key of key_size (30) bytes or more is
    // refused; folding "K" to "k" keeps the length.
    const std::string key_29 = "+ a \\.{" + std::string(29, 'K') + "}\n";
    // Ninety-seven characters plus the newline give 98 bytes, one under line_max, the smallest
    // length refused.
    const std::string line_98 = padded_line("k", 97);
    // Dropping the newline leaves 98 characters, which still pass; the filter adds the newline
    // when writing.
    const std::string unended_98 = padded_line("k", 98).substr(0, 98);
    // In "two pages" the custom key "xy_z" keeps its underscore while the brace key becomes "beta
    // gamma", so "zeta" goes first; the quoted blanks in "a  b c" are dropped to give "abc". In
    // "equal keys" the keys are "b", "b", "a b", "b" (the backslash is dropped), "b" and the empty
    // key, so the empty key leads, then "a b", then the four "b" lines in input order.
    const std::vector<run_case> cases = {
        {"two pages",
         {.input = "!12\n+ k $\\Xy_Z $ 7\n+ zeta \\&{Beta_Gamma} 3\n!13\n+ \"a  b c\"d \\.{A} 1\n"},
         "zeta \\&{Beta_Gamma} 3\nk $\\Xy_Z $ 7\n\\donewithpage12\n"
         "\"abc\"d \\.{A} 1\n\\donewithpage13\n"},
        {"empty", {}, ""},
        {"bare pages",
         {.input = "!1\n!2\n!\n"},
         "\\donewithpage1\n\\donewithpage2\n\\donewithpage\n"},
        {"arguments ignored", {.args = {"-x", "file"}, .input = "!7\n"}, "\\donewithpage7\n"},
        {"page line without newline", {.input = "!42"}, "\\donewithpage42\n"},
        {"last line without newline",
         {.input = "!1\n+ a \\.{k} tail "},
         "a \\.{k} tail \n\\donewithpage1\n"},
        {"equal keys keep their order",
         {.input =
              "!1\n+ 3 \\.{b}\n+ 1 \\.{B}\n+ 0 \\.{a_b}\n+ 2 \\x{\\b}\n+ 4 $\\B $\n+ 5 \\.{}\n"},
         "5 \\.{}\n0 \\.{a_b}\n3 \\.{b}\n1 \\.{B}\n2 \\x{\\b}\n4 $\\B $\n\\donewithpage1\n"},
        {"NUL bytes are data",
         {.input = bytes("!1\0\n+ a\0 \\.{\0}\n")},
         bytes("a\0 \\.{\0}\n\\donewithpage1\0\n")},
        {"longest page number", {.input = "!0123456789\n"}, "\\donewithpage0123456789\n"},
        // Without a newline the eleventh character still fits.
        {"longest page number, no newline",
         {.input = "!01234567890"},
         "\\donewithpage01234567890\n"},
        {"longest key", {.input = "!1\n" + key_29}, key_29.substr(2) + "\\donewithpage1\n"},
        {"longest line", {.input = "!1\n" + line_98}, line_98.substr(2) + "\\donewithpage1\n"},
        {"longest line, no newline",
         {.input = "!1\n" + unended_98},
         unended_98.substr(2) + "\n\\donewithpage1\n"},
    };
    expect_runs(PAGESIFT_PATH, cases);
}

// One row per failing line: the first group is always written before it.
// A line is read into 99 bytes: a longer one is reported as far as it was
// read and the rest of it is never looked at, whichever check fails.
TEST(Pagesift, EveryMessageAndStatus)
{
    struct row {
        std::string line;
        const char* message;
        int status;
    };
    // Only the first 99 bytes of a line are read, so a 1 MiB line is echoed truncated.
    const std::string huge(1 << 20, 'p');
    std::string unended_99 = padded_line("k", 99);
    // Ninety-nine characters without a newline fill the read and fail the length check, since the
    // length is at least line_max.
    unended_99.pop_back();
    const row rows[] = {
        {"x\n", "missing '!'", 255},
        {"\n", "missing '!'", 255},
        {huge, "missing '!'", 255},
        {"!01234567890\n", "page number too long", 254},
        {"!" + std::string(150, '9') + "\n", "page number too long", 254},
        {"!" + huge + "\n", "page number too long", 254},
        {"+x\n", "missing blank after +", 253},
        {"+", "missing blank after +", 253},
        {"+ \"a b\n", "missing blank after alpha", 252},
        {"+ \"" + huge, "missing blank after alpha", 252},
        {"+ a {k}\n", "missing backslash", 251},
        {"+ a ", "missing backslash", 251},
        {"+ a \\", "missing control code", 250},
        {"+ a \\\n", "missing left brace", 249},
        {"+ a \\.k\n", "missing left brace", 249},
        {"+ a \\.{k\n", "missing right brace", 248},
        {"+ a \\.{k\\", "missing right brace", 248},
        // An earlier check of the line comes before its length.
        {"+ a \\.{" + std::string(120, 'k') + "\n", "missing right brace", 248},
        {"+ a \\.{" + huge, "missing right brace", 248},
        {"+ a \\.{" + std::string(30, 'K') + "}\n", "key too long", 247},
        {"+ a $\\" + std::string(30, 'k') + " $\n", "key too long", 247},
        {"+ a \\.{" + std::string(90, 'k') + "}\n", "key too long", 247},
        {padded_line("k", 98), "entry too long", 246},
        {padded_line("k", 150) + "!2\n", "entry too long", 246},
        {unended_99, "entry too long", 246},
        {"+ a \\.{k} " + huge + "\n", "entry too long", 246},
        {"+ a $k $\n", "missing custom backlash", 245},
        {"+ a $\\key\n", "missing custom space", 244},
        {"+ a $\\key \n", "missing custom dollarsign", 243},
    };
    // This complete group is written before every failure below, so each expected output begins
    // with it.
    const std::string first = "!1\n+ b \\.{b}\n";
    // A reference line before any page line fails at once, with nothing written.
    std::vector<run_case> cases = {
        {"stream must open with a page line",
         {.input = "+ a \\.{k}\n!1\n"},
         "",
         "missing '!'!\n+ a \\.{k}\n",
         255},
    };
    for (const row& r : rows) {
        // A reference line fails inside the second group, a page line as
        // the line after the first.
        const char* second = r.line[0] == '+' ? "!2\n+ z \\.{z}\n" : "";
        // The line length in the name keeps rows that share a message apart; the expected error is
        // the message, "!", a newline, then the line cut to 99 bytes.
        cases.push_back({r.message + (" " + std::to_string(r.line.size())),
                         {.input = first + second + r.line},
                         "b \\.{b}\n\\donewithpage1\n",
                         std::string(r.message) + "!\n" + r.line.substr(0, 99),
                         r.status});
    }
    expect_runs(PAGESIFT_PATH, cases);
}

TEST(Pagesift, FullGroupsAndTheLineTooMany)
{
    std::string group;
    std::string sorted;
    // The keys go from k299 down to k000, so sorting reverses the whole group.
    for (int i = 299; i >= 0; --i)
        group += "+ a \\.{" + numbered_key(i) + "}\n";
    for (int i = 0; i < 300; ++i)
        sorted += "a \\.{" + numbered_key(i) + "}\n";
    // Three full groups in a row check that each group reuses the store. A 301st line fails with
    // status 245 only after its own checks pass; when one of them fails, that check's status wins.
    // Nothing is written then, because the first group never ends.
    const std::vector<run_case> cases = {
        {"full groups",
         {.input = "!1\n" + group + "!2\n" + group + "!3\n" + group},
         sorted + "\\donewithpage1\n" + sorted + "\\donewithpage2\n" + sorted +
             "\\donewithpage3\n"},
        {"one too many",
         {.input = "!1\n" + group + "!2\n" + group + "+ a \\.{extra}\n"},
         sorted + "\\donewithpage1\n",
         "too many lines in group!\n+ a \\.{extra}\n",
         245},
        // The 301st line's own checks come first.
        {"one too many, itself wrong",
         {.input = "!1\n" + group + "+ a \\.{extra\n"},
         "",
         "missing right brace!\n+ a \\.{extra\n",
         248},
    };
    expect_runs(PAGESIFT_PATH, cases);
}

TEST(Pagesift, WriteErrorIsReported)
{
    // Writes to /dev/full fail with "No space left on device", so the run ends with status 1.
    run_result r =
        run_program(PAGESIFT_PATH, {.input = "!1\n+ a \\.{k}\n", .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "write error on standard output: No space left on device!\n");
    EXPECT_EQ(r.status, 1);

    // A failed check keeps its status.
    r = run_program(PAGESIFT_PATH, {.input = "!1\nx\n", .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "missing '!'!\nx\nwrite error on standard output: No space left on device!\n");
    EXPECT_EQ(r.status, 255);
}

// Large enough to be read in many blocks, with lines of every length, so
// that lines straddle the block edges.
TEST(Pagesift, LongStreamAcrossReadBlocks)
{
    std::string input;
    std::string expected;
    for (int page = 0; page < 1500; ++page) {
        input += "!" + std::to_string(page) + "\n";
        std::string sorted;
        for (int i = 4; i >= 0; --i) {
            // Widths run from 14 to 97, giving lines of 15 to 98 bytes, so that line ends fall at
            // varied offsets; for page 0 and i = 4 the width is 18.
            std::size_t width = 14 + static_cast<std::size_t>((page * 5 + i) % 84);
            std::string line = padded_line(numbered_key(i), width);
            input += line;
            // The keys are added from k004 down to k000, so inserting each one at the front leaves
            // the expected page in ascending key order.
            sorted.insert(0, line.substr(2));
        }
        expected += sorted + "\\donewithpage" + std::to_string(page) + "\n";
    }
    // The input must exceed 300000 bytes so that it spans many read blocks.
    ASSERT_GT(input.size(), 300000u);
    expect_run({"long stream", {.input = input}, expected},
               run_program(PAGESIFT_PATH, {.input = input}));
}
