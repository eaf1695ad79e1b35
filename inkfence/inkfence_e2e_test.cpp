// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

using pixel = std::pair<unsigned, unsigned>; // column, row

const std::string help_text = "inkfence: Version $Revision: 1.18 $ $Date: 2009-10-13 15:03:49 $\n"
                              " usage: inkfence [-l] [-r resolution] [-V] [filename]\n"
                              " -l: loose bounding box (inkfence is expanded by 1 point)\n"
                              " -r: resolution of picture in dpi\n"
                              " -V: version information\n"
                              " -h: this help\n"
                              " inkfence reads a rawppm or rawpbm file and prints out the\n"
                              " bounding box of the image. If no filename is specified\n"
                              " input is read from standard input.\n";

const std::string not_raw = "inkfence: ERROR -- - STDIN - is not in ppmraw or pbmraw format\n";
const std::string corrupt =
    "inkfence: WARNING -- fread incomplete - file - STDIN - seems to be corrupt\n";

run_result inkfence(std::vector<std::string> args, std::string input = {})
{
    return run_program(INKFENCE_PATH, {.args = std::move(args), .input = std::move(input)});
}

std::string box(const std::string& integers, const std::string& fractions)
{
    return "%%BoundingBox: " + integers + "\n%%HiResBoundingBox: " + fractions + "\n";
}

// Raster of a bitmap: clear bits except the ink pixels.
std::string bitmap_raster(unsigned width, unsigned height, const std::vector<pixel>& ink)
{
    const unsigned row_bytes = (width + 7) / 8;
    std::string raster(std::size_t{row_bytes} * height, '\0');
    for (const pixel& p : ink)
        raster[std::size_t{p.second} * row_bytes + p.first / 8] |=
            static_cast<char>(0x80 >> (p.first % 8));
    return raster;
}

// Raster of a pixmap: every sample `background` except one sample of each
// ink pixel.
std::string pixmap_raster(unsigned width, unsigned height, char background,
                          const std::vector<pixel>& ink)
{
    std::string raster(std::size_t{width} * 3 * height, background);
    for (const pixel& p : ink)
        raster[(std::size_t{p.second} * width + p.first) * 3 + 1] =
            static_cast<char>(background ^ 0x40);
    return raster;
}

std::string pbm(unsigned width, unsigned height, const std::vector<pixel>& ink)
{
    return "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n" +
           bitmap_raster(width, height, ink);
}

std::string ppm(unsigned width, unsigned height, const std::vector<pixel>& ink)
{
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
           pixmap_raster(width, height, '\xff', ink);
}

} // namespace

TEST(InkfenceWorkedExamples, SinglePixelTightAndLoose)
{
    const std::string image = pbm(16, 8, {{3, 2}});
    run_result r = inkfence({}, image);
    EXPECT_EQ(r.out, box("3 5 4 6", "3.000000 5.000000 4.000000 6.000000"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = inkfence({"-l"}, image);
    EXPECT_EQ(r.out, box("2 4 5 7", "2.999999 4.999999 4.000001 6.000001"));
    EXPECT_EQ(r.status, 0);
}

TEST(InkfenceWorkedExamples, TwoPixelsAt300Dpi)
{
    const std::vector<pixel> ink = {{100, 10}, {250, 200}};
    for (const std::string& image : {pbm(600, 300, ink), ppm(600, 300, ink)}) {
        run_result r = inkfence({"-r", "300"}, image);
        EXPECT_EQ(r.out, box("24 23 61 70", "24.000000 23.760000 60.240000 69.600000"));
        EXPECT_EQ(r.err, "");
        r = inkfence({"-l", "-r", "300"}, image);
        EXPECT_EQ(r.out, box("23 22 61 70", "23.999999 23.759999 60.240001 69.600001"));
        EXPECT_EQ(r.status, 0);
    }
}

TEST(InkfenceWorkedExamples, BottomLeftPixelKeepsLowerCornerAtZero)
{
    const std::string image = ppm(8, 8, {{0, 7}});
    EXPECT_EQ(inkfence({}, image).out, box("0 0 1 1", "0.000000 0.000000 1.000000 1.000000"));
    EXPECT_EQ(inkfence({"-l"}, image).out, box("0 0 2 2", "0.000000 0.000000 1.000001 1.000001"));
}

TEST(InkfenceWorkedExamples, FirstSetBitOfEdgeByte)
{
    run_result r = inkfence({}, "P4\n8 1\n\x60");
    EXPECT_EQ(r.out, box("1 0 3 1", "1.000000 0.000000 3.000000 1.000000"));
}

TEST(InkfenceWorkedExamples, ImageWithoutInkSwapsCorners)
{
    const std::string image = pbm(100, 50, {});
    EXPECT_EQ(inkfence({}, image).out, box("99 49 1 1", "99.000000 49.000000 1.000000 1.000000"));
    EXPECT_EQ(inkfence({"-l"}, image).out,
              box("98 48 2 2", "98.999999 48.999999 1.000001 1.000001"));
    EXPECT_EQ(inkfence({}, ppm(100, 50, {})).out,
              box("99 49 1 1", "99.000000 49.000000 1.000000 1.000000"));
}

TEST(InkfenceWorkedExamples, ZeroHeightAndZeroWidth)
{
    run_result r = inkfence({}, "P4\n10 0\n");
    EXPECT_EQ(r.out, box("9 0 1 0", "9.000000 0.000000 1.000000 0.000000"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    r = inkfence({}, "P6\n0 5\n255\n");
    EXPECT_EQ(r.out, box("0 4 1 1", "0.000000 4.000000 1.000000 1.000000"));
    EXPECT_EQ(r.err, corrupt);
    EXPECT_EQ(r.status, 0);
}

TEST(InkfenceHeader, MagicMustBeAWholeLine)
{
    const std::string raster = bitmap_raster(8, 1, {{2, 0}});
    for (const char* head : {"P4 8 1\n", "P4\r\n8 1\n", "P5\n8 1\n", "P4"}) {
        run_result r = inkfence({}, head + raster);
        EXPECT_EQ(r.out, "") << head;
        EXPECT_EQ(r.err, not_raw) << head;
        EXPECT_EQ(r.status, 1) << head;
    }
    // Lines before the magic line are skipped, whatever they hold.
    run_result r = inkfence({}, "junk\nP4 1 1\n\nP4\n8 1\n" + raster);
    EXPECT_EQ(r.out, box("2 0 3 1", "2.000000 0.000000 3.000000 1.000000"));
    EXPECT_EQ(r.status, 0);
}

TEST(InkfenceHeader, CommentsOnlyBetweenMagicAndDimensions)
{
    run_result r = inkfence({}, "P4\n# made by hand\n#\n8 1\n" + bitmap_raster(8, 1, {{4, 0}}));
    EXPECT_EQ(r.out, box("4 0 5 1", "4.000000 0.000000 5.000000 1.000000"));

    // Before the maxval line a comment is taken as the maxval: no number,
    // maxval 0, background byte 0, so the white pixmap is all ink.
    r = inkfence({}, "P6\n2 1\n# comment\n255\n" + pixmap_raster(2, 1, '\xff', {}));
    EXPECT_EQ(r.out, box("0 0 2 1", "0.000000 0.000000 2.000000 1.000000"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(InkfenceHeader, BackgroundIsLowByteOfMaxval)
{
    run_result r = inkfence({}, "P6\n4 2\n15\n" + pixmap_raster(4, 2, '\x0f', {{2, 1}}));
    EXPECT_EQ(r.out, box("2 0 3 1", "2.000000 0.000000 3.000000 1.000000"));
    // 300 mod 256 = 44; samples are still single bytes.
    r = inkfence({}, "P6\n4 2\n300\n" + pixmap_raster(4, 2, '\x2c', {{1, 0}}));
    EXPECT_EQ(r.out, box("1 1 2 2", "1.000000 1.000000 2.000000 2.000000"));
    r = inkfence({}, "P6\n4 2\n300\n" + pixmap_raster(4, 2, '\xff', {}));
    EXPECT_EQ(r.out, box("0 0 4 2", "0.000000 0.000000 4.000000 2.000000"));
}

TEST(InkfenceHeader, UndefinedDimensionsAreAFormatError)
{
    for (const char* input : {"P4\n", "P4\n# only a comment\n", "P4\n# at the end", "P4\n8\n\x01",
                              "P4\nwide high\n", "P6\n\n255\n", "P6\n# cut\n"}) {
        run_result r = inkfence({}, input);
        EXPECT_EQ(r.out, "") << input;
        EXPECT_EQ(r.err, not_raw) << input;
        EXPECT_EQ(r.status, 1) << input;
    }
}

// Width and height are known, so the image is measured as any other cut
// image: the maxval line reads nothing and leaves maxval 0.
TEST(InkfenceHeader, PixmapCutAfterItsDimensionsLine)
{
    struct {
        const char* input;
        std::string out;
        std::string err;
    } cases[] = {
        {"P6\n2 2\n", box("1 1 1 1", "1.000000 1.000000 1.000000 1.000000"), corrupt},
        {"P6\n2 2", box("1 1 1 1", "1.000000 1.000000 1.000000 1.000000"), corrupt},
        {"P6\n# made by hand\n8 8\n", box("7 7 1 1", "7.000000 7.000000 1.000000 1.000000"),
         corrupt},
        {"P6\n10 0\n", box("9 0 1 0", "9.000000 0.000000 1.000000 0.000000"), ""},
    };
    for (const auto& c : cases) {
        run_result r = inkfence({}, c.input);
        EXPECT_EQ(r.out, c.out) << c.input;
        EXPECT_EQ(r.err, c.err) << c.input;
        EXPECT_EQ(r.status, 0) << c.input;
    }
}

TEST(InkfenceHeader, EmptyInputIsAFormatError)
{
    run_result r = inkfence({}, "");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, not_raw);
    EXPECT_EQ(r.status, 1);
}

TEST(InkfenceRaster, WidthsNotAMultipleOfEight)
{
    for (unsigned width : {1u, 7u, 9u, 13u, 15u, 17u}) {
        const unsigned last = width - 1;
        run_result r = inkfence({}, pbm(width, 3, {{last, 0}, {0, 2}}));
        EXPECT_EQ(r.out, box("0 0 " + std::to_string(width) + " 3",
                             "0.000000 0.000000 " + std::to_string(width) + ".000000 3.000000"))
            << width;
    }
}

TEST(InkfenceRaster, PaddingBitsAreNotInk)
{
    // Width 12: the low four bits of every second byte are padding.
    std::string raster("\x00\x0f"
                       "\x00\x1f"
                       "\x00\x00",
                       6);
    run_result r = inkfence({}, "P4\n12 3\n" + raster);
    EXPECT_EQ(r.out, box("11 1 12 2", "11.000000 1.000000 12.000000 2.000000"));
    // A row whose only set bits are padding holds no ink.
    r = inkfence({}, std::string("P4\n3 2\n\x1f\x00", 9));
    EXPECT_EQ(r.out, box("2 1 1 1", "2.000000 1.000000 1.000000 1.000000"));
}

TEST(InkfenceRaster, ShortRowGivesWarningAndBoxOfCompleteRows)
{
    std::string image = pbm(16, 4, {{5, 0}, {9, 3}});
    image.pop_back();
    run_result r = inkfence({}, image);
    EXPECT_EQ(r.out, box("5 3 6 4", "5.000000 3.000000 6.000000 4.000000"));
    EXPECT_EQ(r.err, corrupt);
    EXPECT_EQ(r.status, 0);
}

TEST(InkfenceRaster, OnlyTheFirstImageIsMeasured)
{
    run_result r = inkfence({}, pbm(8, 2, {{1, 1}}) + pbm(8, 2, {{7, 0}}) + "trailing\nbytes");
    EXPECT_EQ(r.out, box("1 0 2 1", "1.000000 0.000000 2.000000 1.000000"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Trailing bytes larger than any buffer are read through to the end.
    r = inkfence({}, ppm(3, 1, {{1, 0}}) + std::string(300000, 'x'));
    EXPECT_EQ(r.out, box("1 0 2 1", "1.000000 0.000000 2.000000 1.000000"));
}

TEST(InkfenceRaster, WideRowDoesNotWrap)
{
    const unsigned width = 100000000;
    std::string image = "P4\n" + std::to_string(width) + " 1\n" + std::string(width / 8, '\0');
    image.back() = '\x01';
    run_result r = inkfence({}, image);
    EXPECT_EQ(r.out,
              box("99999999 0 100000000 1", "99999999.000000 0.000000 100000000.000000 1.000000"));
    EXPECT_EQ(r.status, 0);
}

TEST(InkfenceRaster, AbsurdWidths)
{
    run_result r = inkfence({}, "P6\n4294967295 2\n255\nabc");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "inkfence: ERROR -- not enough memory to read in one row of the picture\n");
    EXPECT_EQ(r.status, 1);

    // Three bytes a pixel would wrap a 32-bit row length to 2.
    r = inkfence({}, "P6\n1431655766 1\n255\n\xff\xff\xff\xff\xff\xff");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "inkfence: ERROR -- not enough memory to read in one row of the picture\n");
    EXPECT_EQ(r.status, 1);

    // Negative numbers wrap as unsigned dimensions.
    r = inkfence({}, "P4\n-1 1\nabc");
    EXPECT_EQ(r.out, box("4294967294 0 1 1", "4294967294.000000 0.000000 1.000000 1.000000"));
    EXPECT_EQ(r.err, corrupt);
    EXPECT_EQ(r.status, 0);
}

// A height near 2^32 costs nothing until rows arrive: the input ends after
// two rows, and the box of those rows is measured from the far bottom edge.
TEST(InkfenceRaster, AbsurdHeights)
{
    run_result r = inkfence({}, "P4\n8 4294967295\n" + std::string("\x00\x10", 2));
    EXPECT_EQ(r.out, box("3 4294967293 4 4294967294",
                         "3.000000 4294967293.000000 4.000000 4294967294.000000"));
    EXPECT_EQ(r.err, corrupt);
    EXPECT_EQ(r.status, 0);

    // The largest maxval still gives its low byte as the background.
    r = inkfence({}, "P6\n2 4294967295\n4294967295\n" + std::string("\xff\xff\xff\xff\x00\xff", 6));
    EXPECT_EQ(r.out, box("1 4294967294 2 4294967295",
                         "1.000000 4294967294.000000 2.000000 4294967295.000000"));
    EXPECT_EQ(r.err, corrupt);
    EXPECT_EQ(r.status, 0);
}

TEST(InkfenceOptions, HelpAndVersion)
{
    for (const char* opt : {"-h", "--help"}) {
        run_result r = inkfence({"missing.pbm", opt, "-x"});
        EXPECT_EQ(r.out, help_text);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    for (const char* opt : {"-V", "--version"}) {
        run_result r = inkfence({"missing.pbm", opt});
        EXPECT_EQ(r.out, "inkfence: inkfence Version $Revision: 1.18 $ $Date: 2009-10-13 "
                         "15:03:49 $\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(InkfenceOptions, UnknownOptionsMatchWholeArguments)
{
    for (const char* opt : {"-r300", "-lr", "-", "--", "-L", "--loose"}) {
        run_result r = inkfence({"-l", opt, "-h"}, pbm(8, 1, {}));
        EXPECT_EQ(r.out, "") << opt;
        EXPECT_EQ(r.err, std::string("inkfence: ERROR -- unknown option ") + opt +
                             "\n call inkfence -h for help on usage\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(InkfenceOptions, ResolutionValues)
{
    const std::string image = pbm(16, 8, {{3, 2}});
    const std::string at_72 = box("3 5 4 6", "3.000000 5.000000 4.000000 6.000000");
    // Leading blanks and a sign are accepted; conversion stops at a non-digit.
    EXPECT_EQ(inkfence({"-r", " +144dpi"}, image).out,
              box("1 2 2 3", "1.500000 2.500000 2.000000 3.000000"));
    EXPECT_EQ(inkfence({"-r", "300", "-r", "72"}, image).out, at_72);

    // "-r" last: a message, and the resolution in force so far.
    run_result r = inkfence({"-r"}, image);
    EXPECT_EQ(r.out, at_72);
    EXPECT_EQ(r.err, "inkfence: ERROR -- Missing resolution after -r\n");
    EXPECT_EQ(r.status, 0);
}

TEST(InkfenceOptions, ZeroResolutionIsRefused)
{
    // "-l" after "-r" is the value, not the option; it converts to 0.
    for (const char* value : {"0", "-l", "abc", "4294967296"}) {
        run_result r = inkfence({"-r", value}, pbm(16, 8, {{3, 2}}));
        EXPECT_EQ(r.out, "") << value;
        EXPECT_EQ(r.err, std::string("inkfence: ERROR -- invalid resolution ") + value + "\n");
        EXPECT_EQ(r.status, 1);
    }
}

TEST(InkfenceFiles, LastNameIsReadAndMessagesNameIt)
{
    scratch_dir dir;
    dir.write("a.pbm", pbm(8, 1, {{0, 0}}));
    dir.write("b.pbm", pbm(8, 1, {{6, 0}}));
    run_result r = dir.run(INKFENCE_PATH, {"a.pbm", "b.pbm"});
    EXPECT_EQ(r.out, box("6 0 7 1", "6.000000 0.000000 7.000000 1.000000"));
    EXPECT_EQ(r.status, 0);

    r = dir.run(INKFENCE_PATH, {"b.pbm", "none.pbm"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "inkfence: ERROR -- could not open file none.pbm\n");
    EXPECT_EQ(r.status, 1);

    dir.write("short.pbm", "P4\n8 2\n\x01");
    r = dir.run(INKFENCE_PATH, {"short.pbm"});
    EXPECT_EQ(r.out, box("7 1 8 2", "7.000000 1.000000 8.000000 2.000000"));
    EXPECT_EQ(r.err,
              "inkfence: WARNING -- fread incomplete - file short.pbm seems to be corrupt\n");
    EXPECT_EQ(r.status, 0);

    dir.write("text.txt", "hello\n");
    r = dir.run(INKFENCE_PATH, {"text.txt"});
    EXPECT_EQ(r.err, "inkfence: ERROR -- text.txt is not in ppmraw or pbmraw format\n");
    EXPECT_EQ(r.status, 1);
}

namespace
{

bool parse_hires(const std::string& text, double v[4])
{
    std::size_t at = text.find("%%HiResBoundingBox: ");
    return at != std::string::npos &&
           std::sscanf(text.c_str() + at, "%%%%HiResBoundingBox: %lf %lf %lf %lf", &v[0], &v[1],
                       &v[2], &v[3]) == 4;
}

} // namespace

// A page rendered by a PostScript interpreter must give the box that the
// interpreter itself computes for the same page, within one pixel.
TEST(InkfenceRenderedPages, AgreeWithInterpreterBoundingBox)
{
    const char* gs = "/usr/bin/gs";
    if (run_program("/bin/sh", {.args = {"-c", "test -x /usr/bin/gs"}}).status != 0)
        GTEST_SKIP() << "no PostScript interpreter installed";
    scratch_dir dir;
    dir.write("page.ps", "%!PS\n"
                         "newpath 97 143 moveto 311 143 lineto 250 402 lineto closepath fill\n"
                         "0.5 setgray newpath 400 600 37 0 360 arc fill\n"
                         "0 setgray 3 setlinewidth 120 700 moveto 333 650 lineto stroke\n"
                         "showpage\n");
    const std::vector<std::pair<std::string, int>> renderings = {
        {"pbmraw", 72}, {"pbmraw", 150}, {"ppmraw", 100}, {"ppmraw", 300}};
    run_result ref =
        dir.run(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=bbox", "page.ps"});
    double expected[4];
    ASSERT_TRUE(parse_hires(ref.err, expected)) << ref.err;
    for (const auto& [device, dpi] : renderings) {
        const std::string name = "page." + device;
        run_result render =
            dir.run(gs, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-sDEVICE=" + device,
                         "-r" + std::to_string(dpi), "-sOutputFile=" + name, "page.ps"});
        ASSERT_EQ(render.status, 0) << render.err;
        run_result r = dir.run(INKFENCE_PATH, {"-r", std::to_string(dpi), name});
        ASSERT_EQ(r.status, 0) << r.err;
        double got[4];
        ASSERT_TRUE(parse_hires(r.out, got)) << r.out;
        const double pixel = 72.0 / dpi;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], expected[i], pixel + 0.01) << device << " " << dpi << " " << i;
    }
}
