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

// End-to-end tests run the inkfence executable at INKFENCE_PATH and compare its standard output,
// error text and exit status with expected strings. Helpers build P4 and P6 images in memory:
// bitmap_raster and pixmap_raster lay out raster bytes with chosen ink pixels, pbm and ppm put
// headers before them, and box formats the two lines inkfence prints. Most tests hand a table of
// run_case to expect_runs. The output test calls run_program itself so that each case gets the
// scratch directory as its working directory. The last test checks inkfence against the box that
// ghostscript's bbox device computes for rendered pages.
const std::string help_text = "inkfence: Version $Revision: 1.18 $ $Date: 2009-10-13 15:03:49 $\n"
                              " usage: inkfence [-l] [-r resolution] [-V] [filename]\n"
                              " -l: loose bounding box (inkfence is expanded by 1 point)\n"
                              " -r: resolution of picture in dpi\n"
                              " -V: version information\n"
                              " -h: this help\n"
                              " inkfence reads a rawppm or rawpbm file and prints out the\n"
                              " bounding box of the image. If no filename is specified\n"
                              " input is read from standard input.\n";

// Input read from standard input is named "- STDIN -" in messages, so these two texts fit only
// cases without a file argument.
const std::string not_raw = "inkfence: ERROR -- - STDIN - is not in ppmraw or pbmraw format\n";
const std::string corrupt =
    "inkfence: WARNING -- fread incomplete - file - STDIN - seems to be corrupt\n";

// The integers go on the %%BoundingBox line and the fractions on the %%HiResBoundingBox line,
// which inkfence prints in %f form with six decimals.
std::string box(const std::string& integers, const std::string& fractions)
{
    return "%%BoundingBox: " + integers + "\n%%HiResBoundingBox: " + fractions + "\n";
}

// Raster of a bitmap: clear bits except the ink pixels.
std::string bitmap_raster(unsigned width, unsigned height, const std::vector<pixel>& ink)
{
    // Rows are padded to whole bytes: width 12 gives 2 bytes a row, width 8 gives 1.
    const unsigned row_bytes = (width + 7) / 8;
    std::string raster(std::size_t{row_bytes} * height, '\0');
    // Rows are stored top first, and the most significant bit is the leftmost pixel, so ink at
    // column 3 of row 2 in a 16-wide image sets 0x10 in byte 2 * 2 + 0.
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
    // Only the middle sample of the three changes; background ^ 0x40 always differs from
    // background, so the pixel is ink. With background 0xff that sample becomes 0xbf.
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
    // Maxval 255 has low byte 0xff, the same as the background, so untouched pixels are not ink.
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
           pixmap_raster(width, height, '\xff', ink);
}

} // namespace

TEST(Inkfence, BoxOfTheInk)
{
    // At the default 72 dpi one pixel is one point. Ink at column 3, row 2 of an 8-high image
    // spans x 3 to 4 and, counted from the bottom, y 8 - 1 - 2 = 5 to 8 - 2 = 6, giving "3 5 4 6".
    // Loose moves each integer edge outward by one, giving "2 4 5 7".
    const std::string pixel = pbm(16, 8, {{3, 2}});
    // Pixel (0, 7) is the bottom-left cell, so x0 and y0 are 0 and the loose box cannot move them
    // below 0.
    const std::string corner = ppm(8, 8, {{0, 7}});
    // Without ink the extent keeps its start values: min_col 99, max_col 0, min_row 49, max_row 0.
    // That gives x0 99, y0 50 - 1 - 0 = 49, x1 1 and y1 50 - 49 = 1, so "99 49 1 1".
    const std::string no_ink = pbm(100, 50, {});
    const std::string no_ink_box = box("99 49 1 1", "99.000000 49.000000 1.000000 1.000000");
    const std::string raster = bitmap_raster(8, 1, {{2, 0}});
    std::string short_row = pbm(16, 4, {{5, 0}, {9, 3}});
    // Dropping the last byte cuts row 3, so the ink at (9, 3) is never seen. Only (5, 0) counts,
    // giving y 4 - 1 - 0 = 3 to 4, and the corrupt warning follows.
    short_row.pop_back();
    // The row is 12,500,000 bytes, below the row limit, and byte 0x01 at the end of the row is the
    // last column, 99999999.
    std::string wide_row = "P4\n100000000 1\n" + std::string(100000000 / 8, '\0');
    wide_row.back() = '\x01';
    // In "absurd width", 3 * 4294967295 bytes is over the row limit. In "width that wraps", 3 *
    // 1431655766 is 4294967298, which is 2 in 32 bits but is refused in 64. In "negative width",
    // %u reads -1 as 4294967295, whose 536870912-byte row is allowed. The 12-wide padding rows
    // mask 0x0f to nothing and 0x1f to 0x10, which is column 11 of row 1.
    std::vector<run_case> cases = {
        {"pixel", {.input = pixel}, box("3 5 4 6", "3.000000 5.000000 4.000000 6.000000")},
        {"pixel, loose",
         {.args = {"-l"}, .input = pixel},
         box("2 4 5 7", "2.999999 4.999999 4.000001 6.000001")},
        {"lower corner stays at 0",
         {.input = corner},
         box("0 0 1 1", "0.000000 0.000000 1.000000 1.000000")},
        {"lower corner stays at 0, loose",
         {.args = {"-l"}, .input = corner},
         box("0 0 2 2", "0.000000 0.000000 1.000001 1.000001")},
        {"first set bit of a byte",
         {.input = "P4\n8 1\n\x60"},
         box("1 0 3 1", "1.000000 0.000000 3.000000 1.000000")},
        // No ink swaps the corners.
        {"no ink", {.input = no_ink}, no_ink_box},
        {"no ink, loose",
         {.args = {"-l"}, .input = no_ink},
         box("98 48 2 2", "98.999999 48.999999 1.000001 1.000001")},
        {"no ink, pixmap", {.input = ppm(100, 50, {})}, no_ink_box},
        {"zero height",
         {.input = "P4\n10 0\n"},
         box("9 0 1 0", "9.000000 0.000000 1.000000 0.000000")},
        {"zero width",
         {.input = "P6\n0 5\n255\n"},
         box("0 4 1 1", "0.000000 4.000000 1.000000 1.000000"),
         corrupt},
        // Lines before the magic line are skipped, whatever they hold.
        {"lines before the magic",
         {.input = "junk\nP4 1 1\n\nP4\n8 1\n" + raster},
         box("2 0 3 1", "2.000000 0.000000 3.000000 1.000000")},
        {"comments",
         {.input = "P4\n# made by hand\n#\n8 1\n" + bitmap_raster(8, 1, {{4, 0}})},
         box("4 0 5 1", "4.000000 0.000000 5.000000 1.000000")},
        // Before the maxval line a comment is taken as the maxval: no number,
        // maxval 0, background byte 0, so the white pixmap is all ink.
        {"comment before the maxval",
         {.input = "P6\n2 1\n# comment\n255\n" + pixmap_raster(2, 1, '\xff', {})},
         box("0 0 2 1", "0.000000 0.000000 2.000000 1.000000")},
        // The background is the low byte of the maxval; samples stay bytes.
        {"maxval 15",
         {.input = "P6\n4 2\n15\n" + pixmap_raster(4, 2, '\x0f', {{2, 1}})},
         box("2 0 3 1", "2.000000 0.000000 3.000000 1.000000")},
        {"maxval 300",
         {.input = "P6\n4 2\n300\n" + pixmap_raster(4, 2, '\x2c', {{1, 0}})},
         box("1 1 2 2", "1.000000 1.000000 2.000000 2.000000")},
        {"maxval 300, white",
         {.input = "P6\n4 2\n300\n" + pixmap_raster(4, 2, '\xff', {})},
         box("0 0 4 2", "0.000000 0.000000 4.000000 2.000000")},
        // Width and height are known, so the image is measured as any other
        // cut image: the maxval line reads nothing and leaves maxval 0.
        {"cut after the dimensions",
         {.input = "P6\n2 2\n"},
         box("1 1 1 1", "1.000000 1.000000 1.000000 1.000000"),
         corrupt},
        {"cut in the dimensions line",
         {.input = "P6\n2 2"},
         box("1 1 1 1", "1.000000 1.000000 1.000000 1.000000"),
         corrupt},
        {"cut after a comment",
         {.input = "P6\n# made by hand\n8 8\n"},
         box("7 7 1 1", "7.000000 7.000000 1.000000 1.000000"),
         corrupt},
        {"cut, zero height",
         {.input = "P6\n10 0\n"},
         box("9 0 1 0", "9.000000 0.000000 1.000000 0.000000")},
        // Width 12: the low four bits of every second byte are padding.
        {"padding",
         {.input = "P4\n12 3\n" + bytes("\x00\x0f\x00\x1f\x00\x00")},
         box("11 1 12 2", "11.000000 1.000000 12.000000 2.000000")},
        {"padding alone",
         {.input = bytes("P4\n3 2\n\x1f\x00")},
         box("2 1 1 1", "2.000000 1.000000 1.000000 1.000000")},
        {"short row",
         {.input = short_row},
         box("5 3 6 4", "5.000000 3.000000 6.000000 4.000000"),
         corrupt},
        {"first image only",
         {.input = pbm(8, 2, {{1, 1}}) + pbm(8, 2, {{7, 0}}) + "trailing\nbytes"},
         box("1 0 2 1", "1.000000 0.000000 2.000000 1.000000")},
        {"trailing bytes read to the end",
         {.input = ppm(3, 1, {{1, 0}}) + std::string(300000, 'x')},
         box("1 0 2 1", "1.000000 0.000000 2.000000 1.000000")},
        {"wide row",
         {.input = wide_row},
         box("99999999 0 100000000 1", "99999999.000000 0.000000 100000000.000000 1.000000")},
        {"absurd width",
         {.input = "P6\n4294967295 2\n255\nabc"},
         "",
         "inkfence: ERROR -- not enough memory to read in one row of the picture\n",
         1},
        // Three bytes a pixel would wrap a 32-bit row length to 2.
        {"width that wraps",
         {.input = "P6\n1431655766 1\n255\n\xff\xff\xff\xff\xff\xff"},
         "",
         "inkfence: ERROR -- not enough memory to read in one row of the picture\n",
         1},
        {"negative width",
         {.input = "P4\n-1 1\nabc"},
         box("4294967294 0 1 1", "4294967294.000000 0.000000 1.000000 1.000000"),
         corrupt},
        // A height near 2^32 costs nothing until rows arrive: the box of
        // the two rows there are is measured from the far bottom edge.
        {"absurd height",
         {.input = "P4\n8 4294967295\n" + bytes("\x00\x10")},
         box("3 4294967293 4 4294967294", "3.000000 4294967293.000000 4.000000 4294967294.000000"),
         corrupt},
        {"absurd height and maxval",
         {.input = "P6\n2 4294967295\n4294967295\n" + bytes("\xff\xff\xff\xff\x00\xff")},
         box("1 4294967294 2 4294967295", "1.000000 4294967294.000000 2.000000 4294967295.000000"),
         corrupt},
    };
    // Ink at (100, 10) and (250, 200) in 600 by 300 gives x 100 to 251 and y 99 to 290. At 300 dpi
    // these are 24, 60.24, 23.76 and 69.6 points. Tight rounds outward to "24 23 61 70". Loose
    // takes the floors, subtracts 1 from the low edges and adds 1 to the high ones, giving "23 22
    // 61 70".
    for (const std::string& image :
         {pbm(600, 300, {{100, 10}, {250, 200}}), ppm(600, 300, {{100, 10}, {250, 200}})}) {
        cases.push_back({"two pixels at 300 dpi",
                         {.args = {"-r", "300"}, .input = image},
                         box("24 23 61 70", "24.000000 23.760000 60.240000 69.600000")});
        cases.push_back({"two pixels at 300 dpi, loose",
                         {.args = {"-l", "-r", "300"}, .input = image},
                         box("23 22 61 70", "23.999999 23.759999 60.240001 69.600001")});
    }
    // Ink sits at the last column of the top row and the first column of the bottom row, so the
    // box is the whole image. The widths put that last column inside a byte, before padding, or at
    // a byte's end.
    for (unsigned width : {1u, 7u, 9u, 13u, 15u, 17u}) {
        const std::string w = std::to_string(width);
        cases.push_back({"width " + w,
                         {.input = pbm(width, 3, {{width - 1, 0}, {0, 2}})},
                         box("0 0 " + w + " 3", "0.000000 0.000000 " + w + ".000000 3.000000")});
    }
    // The magic must be a whole line, and the dimensions must be there.
    for (const char* head : {"P4 8 1\n", "P4\r\n8 1\n", "P5\n8 1\n", "P4"})
        cases.push_back({"not raw", {.input = head + raster}, "", not_raw, 1});
    // Each input lacks a line with two numbers after the magic line: it is empty, ends early, has
    // only comments, holds one number or words, or is blank.
    for (const char* input : {"", "P4\n", "P4\n# only a comment\n", "P4\n# at the end",
                              "P4\n8\n\x01", "P4\nwide high\n", "P6\n\n255\n", "P6\n# cut\n"})
        cases.push_back({"no dimensions", {.input = input}, "", not_raw, 1});
    // Each case runs the program once with its arguments and input.
    expect_runs(INKFENCE_PATH, cases);
}

TEST(Inkfence, Options)
{
    const std::string image = pbm(16, 8, {{3, 2}});
    const std::string at_72 = box("3 5 4 6", "3.000000 5.000000 4.000000 6.000000");
    const std::string version =
        "inkfence: inkfence Version $Revision: 1.18 $ $Date: 2009-10-13 15:03:49 $\n";
    // The help and version options come after a file name that does not exist. The options end the
    // run before any file is opened, and before the unknown "-x" is reached.
    std::vector<run_case> cases = {
        {"-h", {.args = {"missing.pbm", "-h", "-x"}}, help_text},
        {"--help", {.args = {"missing.pbm", "--help", "-x"}}, help_text},
        {"-V", {.args = {"missing.pbm", "-V"}}, version},
        {"--version", {.args = {"missing.pbm", "--version"}}, version},
        // Leading blanks and a sign are accepted; conversion stops at a non-digit.
        {"resolution",
         {.args = {"-r", " +144dpi"}, .input = image},
         box("1 2 2 3", "1.500000 2.500000 2.000000 3.000000")},
        {"last resolution", {.args = {"-r", "300", "-r", "72"}, .input = image}, at_72},
        // "-r" last: a message, and the resolution in force so far.
        {"resolution missing",
         {.args = {"-r"}, .input = image},
         at_72,
         "inkfence: ERROR -- Missing resolution after -r\n"},
    };
    // Each unknown option stops the run with status 1 before "-h" is seen, so nothing reaches
    // standard output. In the next loop, "4294967296" keeps only its low 32 bits, which are 0, and
    // "-l" and "abc" have no digits, so all are refused as resolution 0.
    for (const char* option : {"-r300", "-lr", "-", "--", "-L", "--loose"})
        cases.push_back({option,
                         {.args = {"-l", option, "-h"}, .input = image},
                         "",
                         std::string("inkfence: ERROR -- unknown option ") + option +
                             "\n call inkfence -h for help on usage\n",
                         1});
    // "-l" after "-r" is the value, not the option; it converts to 0.
    for (const char* value : {"0", "-l", "abc", "4294967296"})
        cases.push_back({value,
                         {.args = {"-r", value}, .input = image},
                         "",
                         std::string("inkfence: ERROR -- invalid resolution ") + value + "\n",
                         1});
    expect_runs(INKFENCE_PATH, cases);
}

TEST(Inkfence, LastFileIsReadAndMessagesNameIt)
{
    scratch_dir dir;
    // Only the last file name is kept, so the run with a.pbm and b.pbm measures b.pbm alone.
    dir.write("a.pbm", pbm(8, 1, {{0, 0}}));
    dir.write("b.pbm", pbm(8, 1, {{6, 0}}));
    // Declared 8 by 2 but holding one byte: row 0 has ink in column 7 (bit 0x01), giving x 7 to 8
    // and y 2 - 1 - 0 = 1 to 2, and row 1 is incomplete.
    dir.write("short.pbm", "P4\n8 2\n\x01");
    dir.write("text.txt", "hello\n");
    const std::vector<run_case> cases = {
        {"last",
         {.args = {"a.pbm", "b.pbm"}},
         box("6 0 7 1", "6.000000 0.000000 7.000000 1.000000")},
        {"missing",
         {.args = {"b.pbm", "none.pbm"}},
         "",
         "inkfence: ERROR -- could not open file none.pbm\n",
         1},
        {"short",
         {.args = {"short.pbm"}},
         box("7 1 8 2", "7.000000 1.000000 8.000000 2.000000"),
         "inkfence: WARNING -- fread incomplete - file short.pbm seems to be corrupt\n"},
        {"text",
         {.args = {"text.txt"}},
         "",
         "inkfence: ERROR -- text.txt is not in ppmraw or pbmraw format\n",
         1},
        // A directory opens but cannot be read.
        {"folder",
         {.args = {"."}},
         "",
         "inkfence: ERROR -- . is not in ppmraw or pbmraw format\n",
         1},
    };
    // The scratch directory is the working directory, so the relative names above refer to its
    // files.
    expect_runs(INKFENCE_PATH, cases, dir.path());
}

// Only lost bytes are a write failure; a closed standard output that is
// never written to is none, and no file opened lands on it.
TEST(InkfenceOutput, WriteErrorsAndClosedDescriptors)
{
    scratch_dir dir;
    dir.write("a.pbm", pbm(8, 1, {{0, 0}}));
    const std::string a_box = box("0 0 1 1", "0.000000 0.000000 1.000000 1.000000");
    // Writes to /dev/full fail with ENOSPC. The message carries the system's text for it, as the
    // closed-output message does for EBADF.
    const std::string full =
        "inkfence: ERROR -- write error on standard output: No space left on device\n";
    const std::string closed =
        "inkfence: ERROR -- write error on standard output: Bad file descriptor\n";
    // With "-r 0" the run fails before the file "x" is opened and before anything is written, so a
    // closed standard output gives no write error. With descriptor 0 or 2 closed, a.pbm is still
    // measured and printed normally.
    const run_case cases[] = {
        {"box to a full device", {.args = {"a.pbm"}, .stdout_path = "/dev/full"}, "", full, 1},
        {"help to a full device", {.args = {"-h"}, .stdout_path = "/dev/full"}, "", full, 1},
        {"box to a closed output", {.args = {"a.pbm"}, .closed = {1}}, "", closed, 1},
        {"nothing to a closed output",
         {.args = {"-r", "0", "x"}, .closed = {1}},
         "",
         "inkfence: ERROR -- invalid resolution 0\n",
         1},
        {"file opened with input closed", {.args = {"a.pbm"}, .closed = {0}}, a_box, "", 0},
        {"file opened with input and messages closed",
         {.args = {"a.pbm"}, .closed = {0, 2}},
         a_box,
         "",
         0},
    };
    for (const run_case& c : cases) {
        // Each case is copied so the working directory can be set without changing the table.
        run_options options = c.options;
        options.cwd = dir.path();
        expect_run(c, run_program(INKFENCE_PATH, options));
    }
}

namespace
{

// The line is found anywhere in the text; "%%%%" in the sscanf format matches the literal "%%".
// The result is false when the line is missing or fewer than four numbers parse.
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
    ASSERT_TRUE(installed(gs, "ghostscript"));
    scratch_dir dir;
    dir.write("page.ps", "%!PS\n"
                         "newpath 97 143 moveto 311 143 lineto 250 402 lineto closepath fill\n"
                         "0.5 setgray newpath 400 600 37 0 360 arc fill\n"
                         "0 setgray 3 setlinewidth 120 700 moveto 333 650 lineto stroke\n"
                         "showpage\n");
    const std::vector<std::pair<std::string, int>> renderings = {
        {"pbmraw", 72}, {"pbmraw", 150}, {"ppmraw", 100}, {"ppmraw", 300}};
    // The bbox device writes its box to standard error, so the reference values are parsed from
    // ref.err.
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
        // One pixel in points is the tolerance, plus 0.01: 1.01 points at 72 dpi and 0.25 at 300
        // dpi.
        const double pixel = 72.0 / dpi;
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(got[i], expected[i], pixel + 0.01) << device << " " << dpi << " " << i;
    }
}
