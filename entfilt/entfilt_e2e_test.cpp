// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

// One built filter: the executable to run and the banner it writes before any filtered text, even
// on empty input.
struct program {
    const char* path;
    std::string banner;
};

// Each banner is the variant's version inside \def\CNSpreproc{...}, as filter_by_rules builds it.
const program big_five{ENTFILTB_PATH, "\\def\\CNSpreproc{entfiltb (MLT ver. 4.8.4)}"};
const program shift_jis{ENTFILTJ_PATH, "\\def\\CNSpreproc{entfiltj (MLT ver. 4.8.4)}"};
const program plain{ENTFILT_PATH, "\\def\\CNSpreproc{entfilt (MLT ver. 4.8.4)}"};
// Pointers, so that the output test can tell the programs apart by address.
const std::vector<const program*> all_programs = {&big_five, &shift_jis, &plain};

// Runs every row through the filter; a row gives the output after the
// banner.
void expect_filtered(const program& p, std::vector<run_case> cases)
{
    // The same rows run for all three programs, so each failure is labelled with the program it
    // came from.
    SCOPED_TRACE(p.path);
    for (run_case& c : cases) {
        // The rows are taken by value, so adding the banner here leaves the caller's vector free
        // to be reused for the next program.
        c.out = p.banner + c.out;
        expect_run(c, run_program(p.path, c.options));
    }
}

// The escape of a matched reference, for the cases past the literal ones.
std::string escape(const std::string& tag, const std::string& high, const std::string& low)
{
    // The literal is split after the first 0x7F because a hex escape takes every hex digit that
    // follows, so "\x7f72" would be one out-of-range escape. escape("UTF8", "00", "41") gives 0x7F
    // 72 0x7F UTF8 0x7F 0x7F "00 0x7F "041 0x7F, which is what &U-0041; becomes.
    return "\x7f"
           "72\x7f" +
           tag + "\x7f\x7f\"0" + high + "\x7f\"0" + low + "\x7f";
}

// A two-byte character: 0x7F, the lead byte, 0x7F, the second byte in
// decimal, 0x7F.
std::string wide(char lead, const std::string& decimal)
{
    // For example, wide('\xa4', "64") is the expected output for the bytes A4 40, since 0x40 is
    // 64.
    return std::string("\x7f") + lead + "\x7f" + decimal + "\x7f";
}

// Inclusive at both ends; the result is empty when first is greater than last.
std::string all_bytes_from(int first, int last)
{
    std::string s;
    for (int b = first; b <= last; ++b)
        s += static_cast<char>(b);
    return s;
}

// What all three filters do alike: references, and every byte that is not
// part of one passed through as read.
TEST(Entfilt, ReferencesInEveryFilter)
{
    // Expected outputs leave out the banner. Hex digits are upper-cased in the escape, so 4e2d and
    // 4E2D give the same result.
    std::vector<run_case> cases = {
        {"empty input", {}, ""},
        {"arguments ignored",
         {.args = {"--help", "-v", "/no/such/file"}, .input = "a&U-0041;b\n"},
         "a" + escape("UTF8", "00", "41") + "b\n"},
        {"unicode",
         {.input = "&U-4e2d;"},
         "\x7f"
         "72\x7f"
         "UTF8\x7f\x7f\"04E\x7f\"02D\x7f"},
        {"unicode, capitals",
         {.input = "&U-4E2D;"},
         "\x7f"
         "72\x7f"
         "UTF8\x7f\x7f\"04E\x7f\"02D\x7f"},
        {"big five",
         {.input = "&C0-a440;"},
         "\x7f"
         "72\x7f"
         "Bg5\x7f\x7f\"0A4\x7f\"040\x7f"},
        {"every set",
         {.input = "&U-0041;&C0-aBcD;&C1-2121;&C2-2122;&C3-2123;&C4-2124;&C5-2125;"
                   "&C6-2126;&C7-7e7E;&CX-0fA9;&CY-ffff;\n"},
         escape("UTF8", "00", "41") + escape("Bg5", "AB", "CD") + escape("CNS1", "21", "21") +
             escape("CNS2", "21", "22") + escape("CNS3", "21", "23") + escape("CNS4", "21", "24") +
             escape("CNS5", "21", "25") + escape("CNS6", "21", "26") + escape("CNS7", "7E", "7E") +
             escape("ZKWX", "0F", "A9") + escape("ZKWY", "FF", "FF") + "\n"},
        // A failed match gives its bytes back and reads the failing byte afresh.
        {"after an ampersand", {.input = "&&U-0041;"}, "&" + escape("UTF8", "00", "41")},
        {"after a cut unicode", {.input = "&U-00&U-0041;"}, "&U-00" + escape("UTF8", "00", "41")},
        {"after a cut set", {.input = "&C&C1-0041;&"}, "&C" + escape("CNS1", "00", "41") + "&"},
        {"after a missing semicolon",
         {.input = "&U-0041&C0-a440;x"},
         "&U-0041" + escape("Bg5", "A4", "40") + "x"},
        {"control and separator bytes",
         {.input = bytes("a\0b\x7f\x01\r\n\t;-\x7f")},
         bytes("a\0b\x7f\x01\r\n\t;-\x7f")},
    };
    // None of these match the rule: U, or C followed by 0 to 7, X or Y, then '-', exactly four hex
    // digits and ';'. Each row comes out exactly as it went in.
    for (const char* text : {"&C8-0000;", "&C9-0000;", "&c1-0000;", "&CZ-0000;",  "&Cx-0000;",
                             "&u-0041;",  "&U-12G4;",  "&U-0041",   "&U-0041 ;",  "&U-0041:",
                             "&U+0041;",  "&U--0041;", "&U-004;",   "&U-4e2g;",   "&C1 -2121;",
                             "&CX2121;",  "&X-0041;",  "&",         "& U-0041;",  "&U-004 1;",
                             "&#x4e2d;",  "&amp;",     "a & b",     "&U-0041\n;", "&&&"})
        cases.push_back({text, {.input = text}, text});
    // Input that ends inside a reference is written back.
    const std::string c_reference = "&C1-4e2d;";
    // The leading 'x' and a start at n = 2 put ordinary text before every cut of this reference.
    const std::string u_reference = "x&U-4e2d;";
    // n stops below the full size, because the whole reference would be converted.
    for (std::size_t n = 1; n < c_reference.size(); ++n)
        cases.push_back({"cut", {.input = c_reference.substr(0, n)}, c_reference.substr(0, n)});
    for (std::size_t n = 2; n < u_reference.size(); ++n)
        cases.push_back({"cut", {.input = u_reference.substr(0, n)}, u_reference.substr(0, n)});
    // Runs of a megabyte with no newline and no complete reference: every
    // match fails and is given back, so the text streams through unchanged.
    const std::string ampersands(1 << 20, '&');
    // The match fails at the fifth '0', where ';' is needed. "&U-0000" is given back and the rest
    // is read again as ordinary bytes.
    const std::string digits = "&U-" + std::string(1 << 20, '0');
    cases.push_back({"ampersands", {.input = ampersands}, ampersands});
    cases.push_back({"digits", {.input = digits}, digits});
    // No row has a byte of 0x80 or above, so the three programs must agree on all of them.
    for (const program* p : all_programs)
        expect_filtered(*p, cases);
}

TEST(Entfilt, HighBytes)
{
    // The plain filter has no lead bytes, so all 128 high bytes pass through unchanged.
    const std::string high = all_bytes_from(0x80, 0xFF);
    // The high bytes outside the Big Five lead range A1 to FE.
    const std::string big_five_others = all_bytes_from(0x80, 0xA0) + "\xff";
    // The high bytes outside the Shift JIS lead ranges 81 to 9F and E0 to EF.
    const std::string shift_jis_others =
        "\x80" + all_bytes_from(0xA0, 0xDF) + all_bytes_from(0xF0, 0xFF);
    expect_filtered(
        plain,
        {
            {"every high byte", {.input = high}, high},
            {"among references",
             {.input = "\xa4\x40&U-0041;\xff"},
             "\xa4\x40" + escape("UTF8", "00", "41") + "\xff"},
            {"never hex digits", {.input = "&U-4\xb2\xb3\xb4;"}, "&U-4\xb2\xb3\xb4;"},
            {"never hex digits, all", {.input = "&U-\xff\xff\xff\xff;"}, "&U-\xff\xff\xff\xff;"},
            {"big five text",
             {.input = "\xa4\xa4\xa4\xe5 &C0-a4a4;"},
             "\xa4\xa4\xa4\xe5 " + escape("Bg5", "A4", "A4")},
        });
    // 0xA4 is 164, a lead byte in Big Five but not in Shift JIS. So this megabyte becomes pairs
    // there and is unchanged here.
    const std::string leads(1 << 20, '\xa4');
    std::string pairs;
    // One pair per two bytes. 1 << 20 is even, so no lone lead is left at the end.
    for (std::size_t i = 0; i < leads.size(); i += 2)
        pairs += wide('\xa4', "164");
    expect_filtered(
        big_five,
        {
            {"lead byte",
             {.input = "\xa4\x40"},
             "\x7f\xa4\x7f"
             "64\x7f"},
            {"range ends", {.input = "\xa1\x40\xfe\xfe"}, wide('\xa1', "64") + wide('\xfe', "254")},
            // The second byte is taken whatever it is.
            {"reference after a lead", {.input = "\xa4&U-0041;"}, wide('\xa4', "38") + "U-0041;"},
            {"lead after a lead", {.input = "\xa4\xa4\xa4"}, wide('\xa4', "164") + "\x7f\xa4\x7f"},
            {"any second byte",
             {.input = bytes("\xa4\0\xa4\x09\xa4\x0a\xa4\x63\xa4\x64\xa4\xff")},
             wide('\xa4', "0") + wide('\xa4', "9") + wide('\xa4', "10") + wide('\xa4', "99") +
                 wide('\xa4', "100") + wide('\xa4', "255")},
            {"after an ampersand", {.input = "&\xa4\x40"}, "&" + wide('\xa4', "64")},
            {"inside a reference", {.input = "&U-4\xa4\x40;"}, "&U-4" + wide('\xa4', "64") + ";"},
            {"never hex digits",
             {.input = "&U-4\xb2\xb3\xb4;"},
             "&U-4" + wide('\xb2', "179") + wide('\xb4', "59")},
            {"lead at the end", {.input = "x\xa4"}, "x\x7f\xa4\x7f"},
            {"other high bytes", {.input = big_five_others}, big_five_others},
            // "中文", a reference, and 許, whose second byte is a backslash.
            {"chinese text",
             {.input = "\xa4\xa4\xa4\xe5 &U-4e2d; \xb3\\\n"},
             wide('\xa4', "164") + wide('\xa4', "229") + " " + escape("UTF8", "4E", "2D") + " " +
                 wide('\xb3', "92") + "\n"},
            {"a megabyte of leads", {.input = leads}, pairs},
        });
    // In the "big five text" row below, 0xA4 is ordinary, but 0xE5 is a lead. It takes the space
    // (32) as its second byte, so the reference after it is still converted.
    expect_filtered(
        shift_jis,
        {
            {"lead bytes",
             {.input = "\x81\x40\x9f\xfc\xe0\x40\xef\x9f"},
             wide('\x81', "64") + wide('\x9f', "252") + wide('\xe0', "64") + wide('\xef', "159")},
            {"ampersand after a lead", {.input = "\x88&"}, wide('\x88', "38")},
            {"after an ampersand", {.input = "&\x88\x9f"}, "&" + wide('\x88', "159")},
            {"lead at the end", {.input = "ab\xe5"}, "ab\x7f\xe5\x7f"},
            {"other high bytes", {.input = shift_jis_others}, shift_jis_others},
            // "日本語表" (表 ends in a backslash), a half-width katakana byte,
            // and a reference.
            {"japanese text",
             {.input = "\x93\xfa\x96{\x8c\xea\x95\\\xb1&CX-2d6e;\n"},
             wide('\x93', "250") + wide('\x96', "123") + wide('\x8c', "234") + wide('\x95', "92") +
                 "\xb1" + escape("ZKWX", "2D", "6E") + "\n"},
            {"big five text",
             {.input = "\xa4\xa4\xa4\xe5 &C0-a4a4;"},
             "\xa4\xa4\xa4" + wide('\xe5', "32") + escape("Bg5", "A4", "A4")},
            {"a megabyte of leads", {.input = leads}, leads},
        });
}

// Units of odd lengths put references and two-byte characters across
// every block boundary the reads may choose.
TEST(Entfilt, LongInputCrossesEveryBlockBoundary)
{
    // Each unit is 15 bytes. Its closing "&C3" fails on the next unit's 'a' and is given back, and
    // the last one is given back at the end of input.
    std::string input, text_body, big_five_body;
    for (int i = 0; i < 40000; ++i) {
        input += "ab&U-4e2d;\xa4\xa4&C3";
        // The plain filter passes A4 A4 through. Big Five turns the pair into one two-byte
        // character with second byte 164.
        text_body += "ab" + escape("UTF8", "4E", "2D") + "\xa4\xa4&C3";
        big_five_body += "ab" + escape("UTF8", "4E", "2D") + wide('\xa4', "164") + "&C3";
    }
    // No banner here, because expect_filtered adds it.
    expect_filtered(plain, {{"long input", {.input = input}, text_body}});
    expect_filtered(big_five, {{"long input", {.input = input}, big_five_body}});
}

TEST(EntfiltOutput, UnwritableOutputIsReported)
{
    for (const program* p : all_programs) {
        // Every write to /dev/full fails with ENOSPC, so the first flush of the banner and text
        // must be reported.
        run_result r = run_program(p->path, {.input = "a&U-0041;", .stdout_path = "/dev/full"});
        // The message uses the program's fixed name, chosen here by comparing addresses.
        EXPECT_EQ(r.err, std::string(p == &big_five    ? "entfiltb"
                                     : p == &shift_jis ? "entfiltj"
                                                       : "entfilt") +
                             ": write error on standard output: No space left on device\n");
        // A write failure gives status 1 for each of the programs.
        EXPECT_EQ(r.status, 1);
    }
    // Output past the stream's buffer fails while the text still streams;
    // the filter stops there and still reports it.
    run_result r =
        run_program(plain.path, {.input = std::string(1 << 20, 'x'), .stdout_path = "/dev/full"});
    // rfind with position 0 checks only that the message starts with this prefix; the reason after
    // it is not checked.
    EXPECT_EQ(r.err.rfind("entfilt: write error on standard output: ", 0), 0u) << r.err;
    EXPECT_EQ(r.status, 1);
}

} // namespace
