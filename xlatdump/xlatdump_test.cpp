// SPDX-License-Identifier: GPL-2.0-or-later
#include "xlatdump_internal.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "streams.h"
#include "test_words.h"

namespace
{

// What one run of dump_file leaves behind: everything written to the output and the reason it
// stopped, turned into a string so tests can compare it with EXPECT_EQ.
struct dump_result {
    std::string out;
    std::string reason; // empty when the dump completed
};

// One input and one output, shared by every call of dump; each call restarts both with input_start
// and output_start before dumping.
input in;
output out_buffer;

// Wraps the bytes of `file` in a stream, runs dump_file on it and collects the result.
// output_flush runs before out.text(), so text still held in out_buffer also reaches result.out.
dump_result dump(const std::string& file)
{
    input_bytes bytes(file);
    captured_output out;
    input_start(in, bytes.stream(), "in.ocp", nullptr);
    output_start(out_buffer, out.stream(), "memory");
    const char* reason = dump_file(in, out_buffer);
    output_flush(out_buffer);
    dump_result result;
    result.out = out.text();
    // Building a std::string from a null pointer is undefined, so a completed dump keeps the empty
    // default reason.
    if (reason != nullptr)
        result.reason = reason;
    return result;
}

// The eight header lines of a file whose header is 7 + extra, 1, 1, T, 0, S, 0.
std::string header_lines(int length, int tables, int states)
{
    // 512 bytes holds all eight lines even at the widest fields. For header_lines(9, 0, 1) the
    // second line reads "  2(  2)", since real_ctp_length is length - 7.
    char buf[512];
    std::snprintf(buf, sizeof buf,
                  "ctp_length     : %3x(%3d)\nreal_ctp_length: %3x(%3d)\n"
                  "ctp_input      :   1(  1)\nctp_output     :   1(  1)\n"
                  "ctp_no_tables  : %3x(%3d)\nctp_room_tables:   0(  0)\n"
                  "ctp_no_states  : %3x(%3d)\nctp_room_states:   0(  0)\n\n",
                  length, length, length - 7, length - 7, tables, tables, states, states);
    return buf;
}

TEST(XlatdumpDumpFile, HeaderOnly)
{
    dump_result r = dump(header_only);
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.out, header_only_dump);
}

TEST(XlatdumpDumpFile, OneInstruction)
{
    // Header 9, 1, 1, no tables, one state holding one instruction. The top octet 0x01 is the
    // opcode and the low 24 bits, 0x41, are the argument, printed as 65 and `A'.
    dump_result r = dump(words({9, 1, 1, 0, 0, 1, 0, 1, 0x01000041}));
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.out, header_lines(9, 0, 1) +
                         "State  0( 0):   1(  1) entries\n"
                         "\n"
                         "State  0( 0), entry   0(  0): QLX_RIGHT_OUTPUT    41( 65,`A')\n"
                         "\n"
                         "file length should be:   9(  9)\n"
                         "number words read    :   9(  9)\n");
}

// Two tables and two states, one of each empty: the empty lines around
// each block, the two spellings of "entries", whole table words and
// split instruction words.
TEST(XlatdumpDumpFile, TablesAndStates)
{
    // Seven header words, two table lengths (2 and 0), two table words, two state lengths (0 and
    // 3) and three instructions: 16 words read (0x10) against a stated length of 19. The last
    // instruction has opcode 0 and argument 0x12abcd.
    dump_result r = dump(words({19, 0, 0, 2, 5, 2, 6,         //
                                2, 0, 0x7fffffff, 0x01000041, //
                                0, 3, 0x21000010, 0x24000000, 0x0012abcd}));
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.out, "ctp_length     :  13( 19)\n"
                     "real_ctp_length:   c( 12)\n"
                     "ctp_input      :   0(  0)\n"
                     "ctp_output     :   0(  0)\n"
                     "ctp_no_tables  :   2(  2)\n"
                     "ctp_room_tables:   5(  5)\n"
                     "ctp_no_states  :   2(  2)\n"
                     "ctp_room_states:   6(  6)\n"
                     "\n"
                     "Table  0( 0):   2(  2)entries\n"
                     "Table  1( 1):   0(  0)entries\n"
                     "\n"
                     "Table  0( 0), entry   0(  0): 7fffffff(2147483647)\n"
                     "Table  0( 0), entry   1(  1): 1000041(16777281)\n"
                     "\n"
                     "State  0( 0):   0(  0) entries\n"
                     "State  1( 1):   3(  3) entries\n"
                     "\n"
                     "State  1( 1), entry   0(  0): QLX_GOTO_NO_ADVANCE 10( 16)\n"
                     "State  1( 1), entry   1(  1): QLX_STOP             0(  0)\n"
                     "State  1( 1), entry   2(  2):                     12abcd(1223629)\n"
                     "\n"
                     "file length should be:  13( 19)\n"
                     "number words read    :  10( 16)\n");
}

TEST(XlatdumpDumpFile, TablesWithoutStates)
{
    // One table of one entry and no states: the empty state block still prints its two empty lines
    // before the footer.
    dump_result r = dump(words({9, 1, 1, 1, 0, 0, 0, 1, 5}));
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.out, header_lines(9, 1, 0) + "Table  0( 0):   1(  1)entries\n"
                                             "\n"
                                             "Table  0( 0), entry   0(  0):  5(  5)\n"
                                             "\n"
                                             "\n"
                                             "file length should be:   9(  9)\n"
                                             "number words read    :   9(  9)\n");
}

// Only arguments 32 to 126 are shown as characters; unknown opcodes get
// a name field of their own.
TEST(XlatdumpDumpFile, InstructionArguments)
{
    // Each word splits into opcode and 24-bit argument. 0x25ffffff is opcode 37 with argument
    // 0xffffff, and 0x7f000041 is opcode 127, the highest one allowed.
    dump_result r = dump(words({16, 1, 1, 0, 0, 1, 0, 8, 0x0000001f, 0x00000020, 0x0200007e,
                                0x0300007f, 0x24000160, 0x25ffffff, 0x7f000041, 0x1c000027}));
    EXPECT_EQ(r.reason, "");
    EXPECT_EQ(r.out, header_lines(16, 0, 1) +
                         "State  0( 0):   8(  8) entries\n"
                         "\n"
                         "State  0( 0), entry   0(  0):                     1f( 31)\n"
                         "State  0( 0), entry   1(  1):                     20( 32,` ')\n"
                         "State  0( 0), entry   2(  2): QLX_RIGHT_NUM       7e(126,`~')\n"
                         "State  0( 0), entry   3(  3): QLX_RIGHT_CHAR      7f(127)\n"
                         "State  0( 0), entry   4(  4): QLX_STOP            160(352)\n"
                         "State  0( 0), entry   5(  5): unknown opcode 37   ffffff(16777215)\n"
                         "State  0( 0), entry   6(  6): unknown opcode 127  41( 65,`A')\n"
                         "State  0( 0), entry   7(  7): QLX_GOTO_EQ         27( 39,`'')\n"
                         "\n"
                         "file length should be:  10( 16)\n"
                         "number words read    :  10( 16)\n");
}

// The per-word lines are formatted by hand; they must agree with the
// printf formats at every field width, for indices past 4096 as well.
TEST(XlatdumpDumpFile, PerWordLinesMatchPrintf)
{
    // Values sit on both sides of each width change: 9/10 and 99/100 for the decimal fields, 15/16
    // and 255/256 for the hex ones, up to 31 bits.
    constexpr std::array<std::uint32_t, 16> values = {
        0, 9, 10, 15, 16, 31, 32, 99, 100, 126, 127, 255, 256, 4096, 0xffffff, 0x7fffffff};
    constexpr std::int32_t count = 5000;
    // Stated length 0, one table and one state. The table's length word comes first; the state's
    // length word is appended after all the table entries.
    std::string file = words({0, 0, 0, 1, 0, 1, 0, count});
    std::string expected;
    char buf[256];
    for (std::int32_t j = 0; j < count; ++j) {
        std::uint32_t entry = values[static_cast<std::size_t>(j) % values.size()];
        file += words({entry});
        std::snprintf(buf, sizeof buf, "Table %2x(%2d), entry %3x(%3d): %2x(%3d)\n", 0, 0, j, j,
                      entry, static_cast<std::int32_t>(entry));
        expected += buf;
    }
    file += words({count});
    expected += "\nState  0( 0): 1388(5000) entries\n\n";
    for (std::int32_t k = 0; k < count; ++k) {
        // The opcode cycles through all 128 values and the argument is masked to 24 bits, so the
        // top octet never exceeds 127 and the file never stops with "First octet > 127".
        std::uint32_t opcode = static_cast<std::uint32_t>(k) % 128;
        std::uint32_t argument = values[static_cast<std::size_t>(k) % values.size()] & 0xffffff;
        file += words({opcode << 24 | argument});
        std::string name(opcode_name(opcode));
        if (argument >= 32 && argument <= 126)
            std::snprintf(buf, sizeof buf, "State %2x(%2d), entry %3x(%3d): %s %2x(%3d,`%c')\n", 0,
                          0, k, k, name.c_str(), argument, argument, argument);
        else
            std::snprintf(buf, sizeof buf, "State %2x(%2d), entry %3x(%3d): %s %2x(%3d)\n", 0, 0, k,
                          k, name.c_str(), argument, argument);
        expected += buf;
    }
    dump_result r = dump(file);
    EXPECT_EQ(r.reason, "");
    // Only the lines from the first table entry up to the footer are compared; the header and
    // footer are covered by other tests.
    std::size_t start = r.out.find("Table  0( 0), entry ");
    std::size_t end = r.out.find("\nfile length");
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(r.out.substr(start, end - start), expected);
}

TEST(XlatdumpDumpFile, ShortLengthGoesNegative)
{
    // A stated length of 0 makes real_ctp_length 0 - 7, printed as the 32-bit hex fffffff9 and the
    // decimal -7.
    std::string expected = "ctp_length     :   0(  0)\n"
                           "real_ctp_length: fffffff9( -7)\n";
    EXPECT_EQ(dump(words({0, 0, 0, 0, 0, 0, 0})).out.substr(0, expected.size()), expected);
    // 0x7fffffff - 7 = 0x7ffffff8, so the largest positive length gives no overflow.
    expected = "ctp_length     : 7fffffff(2147483647)\n"
               "real_ctp_length: 7ffffff8(2147483640)\n";
    EXPECT_EQ(dump(words({0x7fffffff, 0, 0, 0, 0, 0, 0})).out.substr(0, expected.size()), expected);
}

TEST(XlatdumpDumpFile, LimitsOnTablesAndStates)
{
    // 99 empty tables and 99 empty states are accepted.
    std::string file = words({7, 1, 1, 99, 0, 99, 0}) + std::string(99 * 4 * 2, '\0');
    dump_result r = dump(file);
    EXPECT_EQ(r.reason, "");
    EXPECT_NE(r.out.find("Table 62(98):   0(  0)entries\n\n\nState  0( 0)"), std::string::npos);
    EXPECT_NE(r.out.find("State 62(98):   0(  0) entries\n\n\nfile length"), std::string::npos);
    EXPECT_NE(r.out.find("number words read    :  cd(205)\n"), std::string::npos);

    // The limits are checked after the whole header is printed and before
    // anything else is read.
    r = dump(words({7, 1, 1, 100, 0, 0, 0, 0}));
    EXPECT_EQ(r.reason, "Too many tables");
    EXPECT_EQ(r.out, header_lines(7, 100, 0));
    r = dump(words({7, 1, 1, 99, 0, 100, 0}));
    EXPECT_EQ(r.reason, "Too many states");
    EXPECT_EQ(r.out, header_lines(7, 99, 100));
    r = dump(words({7, 1, 1, 100, 0, 100, 0}));
    EXPECT_EQ(r.reason, "Too many tables");
    // A count of 0x7fffffff fails the same check as 100.
    r = dump(words({7, 1, 1, 0x7fffffff, 0, 0, 0}));
    EXPECT_EQ(r.reason, "Too many tables");
}

// A word is counted before it is read, so the failed one shows in
// words_read; what was printed before the failure stays.
TEST(XlatdumpDumpFile, CutShortAnywhere)
{
    // Nine words, 36 bytes. Cut at 30 bytes, seven words are read whole and the eighth fails, so
    // words_read is 30 / 4 + 1 = 8. At 32 bytes the state length is read, and only the instruction
    // fails.
    const std::string file = words({9, 1, 1, 0, 0, 1, 0, 1, 0x01000041});
    for (std::size_t size = 0; size < file.size(); ++size) {
        SCOPED_TRACE(size);
        dump_result r = dump(file.substr(0, size));
        EXPECT_EQ(r.reason, "Unexpected end of file");
        // The failing read is counted too, hence the + 1, and the footer never appears after a
        // failure.
        EXPECT_EQ(words_read(), static_cast<std::int64_t>(size / 4 + 1));
        EXPECT_EQ(r.out.find("number words read"), std::string::npos);
    }
    dump_result r = dump(file.substr(0, 30));
    EXPECT_EQ(r.out, header_lines(9, 0, 1));
    r = dump(file.substr(0, 32));
    EXPECT_EQ(r.out, header_lines(9, 0, 1) + "State  0( 0):   1(  1) entries\n\n");
}

TEST(XlatdumpDumpFile, FirstOctetAbove127Anywhere)
{
    for (std::size_t word = 0; word < 9; ++word) {
        SCOPED_TRACE(word);
        // Words 7 to 10 are the table length, the table entry, the state length and the
        // instruction. Spoiling word n ends the dump at that word, making words_read n + 1.
        std::string file = words({9, 1, 1, 1, 0, 1, 0, 1, 1, 1, 0x01000041});
        file[word * 4] = static_cast<char>(0x80);
        dump_result r = dump(file);
        EXPECT_EQ(r.reason, "First octet > 127");
        EXPECT_EQ(words_read(), static_cast<std::int64_t>(word + 1));
    }
    // An opcode octet of 0xff is refused by read_word as a first octet above 127, not named as an
    // unknown opcode.
    std::string file = words({9, 1, 1, 0, 0, 1, 0, 1, 0xff000000});
    EXPECT_EQ(dump(file).reason, "First octet > 127");
    // Only the first octet is limited.
    file = words({8, 1, 1, 1, 0, 0, 0, 1, 0x7fffffff});
    EXPECT_EQ(dump(file).reason, "");
    file = words({8, 1, 1, 1, 0, 0, 0, 1, 0x00ffffff});
    EXPECT_EQ(dump(file).reason, "");
}

TEST(XlatdumpDumpFile, BytesAfterTheLastInstructionAreNotRead)
{
    // With no tables and no states the dump ends after the seven header words, so 0xffffffff,
    // which would fail if read, is never reached, and neither is the trailing "xy".
    dump_result r = dump(words({7, 1, 1, 0, 0, 0, 0, 0xffffffff, 5}) + "xy");
    EXPECT_EQ(r.reason, "");
    EXPECT_NE(r.out.find("number words read    :   7(  7)\n"), std::string::npos);
}

TEST(XlatdumpOpcodeName, EveryOpcodeFillsTheField)
{
    // Every name, known or unknown, is padded to exactly opcode_name_width.
    for (unsigned opcode = 0; opcode < 128; ++opcode)
        EXPECT_EQ(opcode_name(opcode).size(), opcode_name_width) << opcode;
    // Opcode 0 has no name: its field is all spaces.
    EXPECT_EQ(opcode_name(0), std::string(19, ' '));
    EXPECT_EQ(opcode_name(1), "QLX_RIGHT_OUTPUT   ");
    EXPECT_EQ(opcode_name(20), "QLX_STATE_CHANGE   ");
    EXPECT_EQ(opcode_name(33), "QLX_GOTO_NO_ADVANCE");
    EXPECT_EQ(opcode_name(36), "QLX_STOP           ");
    EXPECT_EQ(opcode_name(37), "unknown opcode 37  ");
    EXPECT_EQ(opcode_name(99), "unknown opcode 99  ");
    // A three-digit unknown opcode still fits the field, with one space of padding.
    EXPECT_EQ(opcode_name(100), "unknown opcode 100 ");
    EXPECT_EQ(opcode_name(127), "unknown opcode 127 ");
}

} // namespace
