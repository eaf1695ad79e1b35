// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

run_result sift(const std::string& input)
{
    return run_program(PAGESIFT_PATH, {.input = input});
}

void expect_run(const std::string& input, const std::string& out, const std::string& err,
                int status)
{
    run_result r = sift(input);
    EXPECT_EQ(r.out, out) << "input:\n" << input;
    EXPECT_EQ(r.err, err) << "input:\n" << input;
    EXPECT_EQ(r.status, status) << "input:\n" << input;
}

// A reference line with a brace key, padded with "x" after the key so the
// line has `width` characters before its newline.
std::string padded_line(const std::string& key, std::size_t width)
{
    std::string line = "+ a \\.{" + key + "} ";
    line += std::string(width - line.size(), 'x');
    return line + "\n";
}

std::string numbered_key(int i)
{
    char key[16];
    std::snprintf(key, sizeof key, "k%03d", i);
    return key;
}

} // namespace

TEST(Pagesift, SortsEachPageAndClosesIt)
{
    expect_run("!12\n"
               "+ k $\\Xy_Z $ 7\n"
               "+ zeta \\&{Beta_Gamma} 3\n"
               "!13\n"
               "+ \"a  b c\"d \\.{A} 1\n",
               "zeta \\&{Beta_Gamma} 3\n"
               "k $\\Xy_Z $ 7\n"
               "\\donewithpage12\n"
               "\"abc\"d \\.{A} 1\n"
               "\\donewithpage13\n",
               "", 0);
}

TEST(Pagesift, EmptyAndBarePages)
{
    expect_run("", "", "", 0);
    expect_run("!\n", "\\donewithpage\n", "", 0);
    expect_run("!1\n!2\n!\n", "\\donewithpage1\n\\donewithpage2\n\\donewithpage\n", "", 0);
    // A stream must open with a page line.
    expect_run("+ a \\.{k}\n!1\n", "", "missing '!'!\n+ a \\.{k}\n", 255);
    // Arguments are ignored.
    run_result r = run_program(PAGESIFT_PATH, {.args = {"-x", "file"}, .input = "!7\n"});
    EXPECT_EQ(r.out, "\\donewithpage7\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Pagesift, LastLineWithoutNewline)
{
    expect_run("!42", "\\donewithpage42\n", "", 0);
    expect_run("!1\n+ a \\.{k} tail ", "a \\.{k} tail \n\\donewithpage1\n", "", 0);
    expect_run("!1\n+ a \\.{k", "", "missing right brace!\n+ a \\.{k", 248);
}

TEST(Pagesift, EqualKeysKeepInputOrder)
{
    expect_run("!1\n"
               "+ 3 \\.{b}\n"
               "+ 1 \\.{B}\n"
               "+ 0 \\.{a_b}\n"
               "+ 2 \\x{\\b}\n"
               "+ 4 $\\B $\n"
               "+ 5 \\.{}\n",
               "5 \\.{}\n"
               "0 \\.{a_b}\n"
               "3 \\.{b}\n"
               "1 \\.{B}\n"
               "2 \\x{\\b}\n"
               "4 $\\B $\n"
               "\\donewithpage1\n",
               "", 0);
}

TEST(Pagesift, PageNumberLengthBoundary)
{
    expect_run("!0123456789\n", "\\donewithpage0123456789\n", "", 0);
    expect_run("!01234567890\n", "", "page number too long!\n!01234567890\n", 254);
    // Without a newline the eleventh character still fits.
    expect_run("!01234567890", "\\donewithpage01234567890\n", "", 0);
    // A page line too long for the reader is cut at 99 bytes.
    std::string huge = "!" + std::string(150, '9') + "\n";
    expect_run(huge, "", "page number too long!\n" + huge.substr(0, 99), 254);
}

TEST(Pagesift, KeyLengthBoundary)
{
    std::string ok = "+ a \\.{" + std::string(29, 'K') + "}\n";
    expect_run("!1\n" + ok, ok.substr(2) + "\\donewithpage1\n", "", 0);
    std::string bad = "+ a \\.{" + std::string(30, 'K') + "}\n";
    expect_run("!1\n" + bad, "", "key too long!\n" + bad, 247);
    std::string custom = "+ a $\\" + std::string(30, 'k') + " $\n";
    expect_run("!1\n" + custom, "", "key too long!\n" + custom, 247);
}

TEST(Pagesift, LineLengthBoundary)
{
    std::string ok = padded_line("k", 97);
    ASSERT_EQ(ok.size(), 98u);
    expect_run("!1\n" + ok, ok.substr(2) + "\\donewithpage1\n", "", 0);

    std::string full = padded_line("k", 98);
    expect_run("!1\n" + full, "", "entry too long!\n" + full, 246);

    // A longer line is reported as read, cut to 99 bytes; its remainder
    // is never looked at.
    std::string longer = padded_line("k", 150) + "!2\n";
    expect_run("!1\n" + longer, "", "entry too long!\n" + longer.substr(0, 99), 246);

    // An earlier check of the line takes precedence.
    std::string no_brace = "+ a \\.{" + std::string(120, 'k') + "\n";
    expect_run("!1\n" + no_brace, "", "missing right brace!\n" + no_brace.substr(0, 99), 248);
    std::string long_key = "+ a \\.{" + std::string(90, 'k') + "}\n";
    expect_run("!1\n" + long_key, "", "key too long!\n" + long_key.substr(0, 99), 247);

    // 99 bytes without a newline also fill the buffer.
    std::string last = padded_line("k", 99);
    last.pop_back();
    expect_run("!1\n" + last, "", "entry too long!\n" + last, 246);
    last.pop_back();
    expect_run("!1\n" + last, last.substr(2) + "\n\\donewithpage1\n", "", 0);
}

// One row per message: the first group is always written before the
// failing line of the second.
TEST(Pagesift, EveryMessageAndStatus)
{
    struct row {
        const char* line;
        const char* message;
        int status;
    };
    const row rows[] = {
        {"x\n", "missing '!'", 255},
        {"\n", "missing '!'", 255},
        {"!123456789012\n", "page number too long", 254},
        {"+x\n", "missing blank after +", 253},
        {"+", "missing blank after +", 253},
        {"+ \"a b\n", "missing blank after alpha", 252},
        {"+ a {k}\n", "missing backslash", 251},
        {"+ a ", "missing backslash", 251},
        {"+ a \\", "missing control code", 250},
        {"+ a \\\n", "missing left brace", 249},
        {"+ a \\.k\n", "missing left brace", 249},
        {"+ a \\.{k\n", "missing right brace", 248},
        {"+ a \\.{k\\", "missing right brace", 248},
        {"+ a $k $\n", "missing custom backlash", 245},
        {"+ a $\\key\n", "missing custom space", 244},
        {"+ a $\\key \n", "missing custom dollarsign", 243},
    };
    const std::string first = "!1\n+ b \\.{b}\n";
    for (const row& r : rows) {
        bool page_line = r.line[0] != '+';
        // A reference line fails inside the second group, a page line as
        // the line after the first.
        std::string input = first + (page_line ? "" : "!2\n+ z \\.{z}\n") + r.line;
        expect_run(input, "b \\.{b}\n\\donewithpage1\n", std::string(r.message) + "!\n" + r.line,
                   r.status);
    }
}

TEST(Pagesift, FullGroupsAndTheLineTooMany)
{
    std::string group;
    std::string sorted;
    for (int i = 299; i >= 0; --i)
        group += "+ a \\.{" + numbered_key(i) + "}\n";
    for (int i = 0; i < 300; ++i)
        sorted += "a \\.{" + numbered_key(i) + "}\n";

    expect_run("!1\n" + group + "!2\n" + group + "!3\n" + group,
               sorted + "\\donewithpage1\n" + sorted + "\\donewithpage2\n" + sorted +
                   "\\donewithpage3\n",
               "", 0);

    expect_run("!1\n" + group + "!2\n" + group + "+ a \\.{extra}\n", sorted + "\\donewithpage1\n",
               "too many lines in group!\n+ a \\.{extra}\n", 245);
    // The 301st line's own checks come first.
    expect_run("!1\n" + group + "+ a \\.{extra\n", "", "missing right brace!\n+ a \\.{extra\n",
               248);
}

// Lines thousands of times the buffer: only the first 99 bytes are read
// and reported, whichever check fails, and nothing else of them is kept.
TEST(Pagesift, LinesFarOverTheBuffer)
{
    const std::string huge(1 << 20, 'p');
    std::string page = "!" + huge + "\n";
    expect_run(page, "", "page number too long!\n" + page.substr(0, 99), 254);

    const std::string group = "!1\n+ a \\.{k}\n";
    const std::string written = "a \\.{k}\n\\donewithpage1\n";
    expect_run(group + huge, written, "missing '!'!\n" + huge.substr(0, 99), 255);

    std::string entry = "+ a \\.{k} " + huge + "\n";
    expect_run(group + entry, "", "entry too long!\n" + entry.substr(0, 99), 246);

    std::string open_key = "+ a \\.{" + huge;
    expect_run(group + open_key, "", "missing right brace!\n" + open_key.substr(0, 99), 248);

    std::string quoted = "+ \"" + huge;
    expect_run(group + quoted, "", "missing blank after alpha!\n" + quoted.substr(0, 99), 252);
}

TEST(Pagesift, NulBytesAreData)
{
    expect_run(bytes("!1\0\n+ a\0 \\.{\0}\n"), bytes("a\0 \\.{\0}\n\\donewithpage1\0\n"), "", 0);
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
            std::size_t width = 14 + static_cast<std::size_t>((page * 5 + i) % 84);
            std::string line = padded_line(numbered_key(i), width);
            input += line;
            sorted.insert(0, line.substr(2));
        }
        expected += sorted + "\\donewithpage" + std::to_string(page) + "\n";
    }
    ASSERT_GT(input.size(), 300000u);
    run_result r = sift(input);
    EXPECT_TRUE(r.out == expected);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}
