// SPDX-License-Identifier: GPL-2.0-or-later
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "hexfont_internal.h"
#include "streams.h"
#include "test_pfb.h"

namespace
{

// Everything one conversion leaves behind, gathered by convert so a test can check the status,
// font text, trace and messages together.
struct conversion {
    int status;
    std::string out;
    std::string trace;
    std::string err;
    long input_left; // bytes of the input never read
};

// Rewinds first, because the conversion leaves the position at the end of what it wrote; it then
// reads byte by byte to EOF, so zero bytes survive in the string.
std::string read_all(std::FILE* stream)
{
    std::string text;
    std::rewind(stream);
    int c;
    while ((c = std::getc(stream)) != EOF)
        text += static_cast<char>(c);
    return text;
}

// Shared by convert and StopsWhenTheOutputFails; each use restarts them with input_start and
// output_start before convert_font runs.
input in;
output font;
output trace;

// Runs convert_font on pfb served from memory, with font and trace going to temporary files and
// messages captured; with verbose false the trace pointer is null and the trace stays empty.
conversion convert(const std::string& pfb, bool verbose = true)
{
    input_bytes source(pfb);
    std::FILE* out = std::tmpfile();
    std::FILE* trace_file = std::tmpfile();
    input_start(in, source.stream(), "in.pfb", nullptr);
    output_start(font, out, "out.pfa");
    output_start(trace, trace_file, "standard output");
    captured_output messages;
    int status = convert_font(in, font, verbose ? &trace : nullptr, "in.pfb", messages.stream());
    // Both outputs are flushed before read_all, or bytes still held in their buffers would be
    // missing from out and trace.
    output_flush(font);
    output_flush(trace);
    conversion result{status, read_all(out), read_all(trace_file), messages.text(), 0};
    // What was read from the file but not yet taken by the conversion counts.
    result.input_left = static_cast<long>(pfb.size() + in.end - in.next) -
                        lseek(fileno(source.stream()), 0, SEEK_CUR);
    // The temporary files are closed only after they were read back; tmpfile files vanish on
    // close.
    std::fclose(out);
    std::fclose(trace_file);
    return result;
}

} // namespace

TEST(HexfontBinarySegment, LowerCaseDigitsForEveryByteValue)
{
    // Bytes 0 to 255 each appear once; then 0xff, 0x00, 0xA5 and 'z' (0x7a) must give "ff00a57a",
    // lower case, with the zero byte kept.
    EXPECT_EQ(convert(pfb_segment(2, counting_bytes(256)) + pfb_end()).out, counting_hex(256));
    std::string odd_bytes("\xff\x00\xA5z", 4);
    EXPECT_EQ(convert(pfb_segment(2, odd_bytes) + pfb_end()).out, "ff00a57a\n");
}

TEST(HexfontBinarySegment, CountRestartsWithEachSegment)
{
    // Each 20-byte segment gives its own counting_hex(20), so the 30-bytes-per-line count does not
    // carry over from one segment to the next.
    conversion c = convert(pfb_segment(2, counting_bytes(20)) + pfb_segment(2, counting_bytes(20)) +
                           pfb_end());
    EXPECT_EQ(c.out, counting_hex(20) + counting_hex(20));
}

TEST(HexfontBinarySegment, LargerThanTheStreamingChunk)
{
    std::size_t size = 200000;
    conversion c = convert(pfb_segment(2, counting_bytes(size)) + pfb_end(), false);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, counting_hex(size));
}

TEST(HexfontTextSegment, TurnsEachCarriageReturnIntoALineFeed)
{
    // "a\r\nb\rc\n" becomes "a\n\nb\nc\n": each CR turns into LF and an existing LF stays. No line
    // end is added, and NUL, 0x80 and 0xff pass through unchanged.
    EXPECT_EQ(convert(pfb_segment(1, "a\r\nb\rc\n") + pfb_end()).out, "a\n\nb\nc\n");
    EXPECT_EQ(convert(pfb_segment(1, "no newline") + pfb_end()).out, "no newline");
    EXPECT_EQ(convert(pfb_segment(1, "") + pfb_end()).out, "");
    EXPECT_EQ(convert(pfb_segment(1, std::string("\0\x80\xff", 3)) + pfb_end()).out,
              std::string("\0\x80\xff", 3));
}

TEST(HexfontConversion, TypicalFontAndNothingReadAfterTheEndSegment)
{
    // "trailing junk" is 13 bytes; input_left of 13 shows nothing after the type 3 segment was
    // read.
    std::string pfb = pfb_segment(1, "%!FontType1\rcurrentfile eexec\r") +
                      pfb_segment(2, "\x01\x02") + pfb_segment(1, "cleartomark\r") + pfb_end() +
                      "trailing junk";
    conversion c = convert(pfb);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, "%!FontType1\ncurrentfile eexec\n0102\ncleartomark\n");
    EXPECT_EQ(c.trace, "Type: 1,  plain text, length 30\n"
                       "Type: 2,  binary data, length 2\n"
                       "Type: 1,  plain text, length 12\n"
                       "Type: 3, End of file\n");
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(c.input_left, 13);
}

TEST(HexfontConversion, UnknownTypesAreTracedThenRejected)
{
    // Type 4 is traced as "Type: 4, " without a description before it is refused, and the text
    // already written stays.
    conversion c = convert(pfb_segment(1, "ok") + "\x80\x04" + "rest");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err, "Unknown field type: 4\n");
    EXPECT_EQ(c.trace, "Type: 1,  plain text, length 2\nType: 4, ");
    EXPECT_EQ(c.out, "ok");

    EXPECT_EQ(convert(std::string("\x80\x00", 2)).err, "Unknown field type: 0\n");
    EXPECT_EQ(convert("\x80\xff").err, "Unknown field type: 255\n");

    // A marker with no type byte after it reports the end of file as type -1.
    c = convert("\x80");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err, "Unknown field type: -1\n");
    EXPECT_EQ(c.trace, "Type: -1, ");
}

TEST(HexfontConversion, SegmentCutShortIsAnErrorAndKeepsEarlierSegments)
{
    std::string first = pfb_segment(1, "head\r");
    // Inside the length field: the partial field is never used as a count.
    for (std::size_t kept = 0; kept < 4; ++kept) {
        conversion c = convert(first + pfb_header(2, 5).substr(0, 2 + kept));
        EXPECT_EQ(c.status, 1) << kept;
        EXPECT_EQ(c.err, "in.pfb: unexpected end of file.\n") << kept;
        EXPECT_EQ(c.out, "head\n") << kept;
        EXPECT_EQ(c.trace, "Type: 1,  plain text, length 5\nType: 2, ") << kept;
    }
    // Inside the data: only the bytes that were read are converted.
    conversion c = convert(first + pfb_header(2, 40) + counting_bytes(31));
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err, "in.pfb: unexpected end of file.\n");
    std::string partial = counting_hex(31);
    EXPECT_EQ(c.out, "head\n" + partial.substr(0, partial.size() - 1));

    c = convert(first + pfb_header(1, 10) + "abc\r");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.err, "in.pfb: unexpected end of file.\n");
    EXPECT_EQ(c.out, "head\nabc\n");
}

TEST(HexfontConversion, HugeDeclaredLengthIsTracedSignedAndNeverTrusted)
{
    // 0xffffffff is traced as the signed -1. The one byte present is still converted, so the
    // length is only a limit and nothing is sized from it.
    conversion c = convert(pfb_header(2, 0xffffffffu) + "\xab");
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.trace, "Type: 2,  binary data, length -1\n");
    EXPECT_EQ(c.err, "in.pfb: unexpected end of file.\n");
    EXPECT_EQ(c.out, "ab");

    c = convert(pfb_header(1, 0x80000000u));
    EXPECT_EQ(c.trace, "Type: 1,  plain text, length -2147483648\n");
    EXPECT_EQ(c.status, 1);
}

TEST(HexfontConversion, StopsWhenTheOutputFails)
{
    // /dev/full fails the writes: convert_font returns 1, and the read position short of
    // pfb.size() shows reading stopped early.
    std::string pfb = pfb_segment(2, counting_bytes(300000)) + pfb_end();
    input_bytes source(pfb);
    input_start(in, source.stream(), "in.pfb", nullptr);
    std::FILE* out = std::fopen("/dev/full", "wb");
    ASSERT_NE(out, nullptr);
    output_start(font, out, "/dev/full");
    EXPECT_EQ(convert_font(in, font, nullptr, "in.pfb", stderr), 1);
    EXPECT_TRUE(output_failed(font));
    EXPECT_LT(lseek(fileno(source.stream()), 0, SEEK_CUR), static_cast<long>(pfb.size()));
    std::fclose(out);
}
