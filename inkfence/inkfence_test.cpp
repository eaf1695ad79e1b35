// SPDX-License-Identifier: GPL-2.0-or-later
#include "inkfence_internal.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace
{

// Where parse_arguments would print help; too large for the stack.
output help_out;

constexpr bool bitmap = true;
constexpr bool pixmap = false;
constexpr bool tight = true;
constexpr bool loose = false;

std::string hires(const point_box& box)
{
    char text[200];
    std::snprintf(text, sizeof text, "%f %f %f %f", box.hx0, box.hy0, box.hx1, box.hy1);
    return text;
}

std::string integers(const point_box& box)
{
    return std::to_string(box.llx) + " " + std::to_string(box.lly) + " " + std::to_string(box.urx) +
           " " + std::to_string(box.ury);
}

} // namespace

// The word-at-a-time scans must find the same edges as a byte loop, for ink
// on either side of every 8- and 32-byte boundary.
TEST(InkfenceRowInkColumns, PixmapScansAgreeWithByteLoop)
{
    for (std::size_t n = 1; n <= 100; ++n) {
        for (std::size_t a = 0; a < n; ++a) {
            for (std::size_t b : {a, n - 1, (a + n) / 2}) {
                if (b < a)
                    continue;
                std::vector<unsigned char> row(n, 200);
                row[a] = 7;
                row[b] = 0;
                std::uint32_t left = 99, right = 99;
                ASSERT_TRUE(row_ink_columns(row.data(), n, pixmap, 200, &left, &right));
                EXPECT_EQ(left, a / 3) << n << " " << a << " " << b;
                EXPECT_EQ(right, b / 3) << n << " " << a << " " << b;
            }
        }
        std::vector<unsigned char> blank(n, 200);
        std::uint32_t left = 99, right = 99;
        EXPECT_FALSE(row_ink_columns(blank.data(), n, pixmap, 200, &left, &right));
    }
}

TEST(InkfenceRowInkColumns, BitmapTakesOuterSetBits)
{
    std::uint32_t left = 0, right = 0;
    const unsigned char one[] = {0x60};
    ASSERT_TRUE(row_ink_columns(one, 1, bitmap, 0, &left, &right));
    EXPECT_EQ(left, 1u);
    EXPECT_EQ(right, 2u);

    std::vector<unsigned char> wide(80, 0);
    wide[5] = 0x11;
    wide[70] = 0x81;
    ASSERT_TRUE(row_ink_columns(wide.data(), wide.size(), bitmap, 0, &left, &right));
    EXPECT_EQ(left, 5u * 8 + 3);
    EXPECT_EQ(right, 70u * 8 + 7);
}

TEST(InkfenceBoxInPoints, LooseLowerCornerNeverBelowZero)
{
    point_box box = box_in_points(0, 0, 1, 1, 72, loose);
    EXPECT_EQ(integers(box), "0 0 2 2");
    EXPECT_EQ(hires(box), "0.000000 0.000000 1.000001 1.000001");
    // Below one point: the integer corner stays 0, the fractional one still
    // moves down as long as it stays at or above 0.
    box = box_in_points(1, 1, 2, 2, 300, loose);
    EXPECT_EQ(integers(box), "0 0 1 1");
    EXPECT_EQ(hires(box), "0.239999 0.239999 0.480001 0.480001");
}

TEST(InkfenceBoxInPoints, LargeValuesDoNotWrap)
{
    point_box box = box_in_points(99999999, 0, 100000000, 1, 72, tight);
    EXPECT_EQ(integers(box), "99999999 0 100000000 1");
    box = box_in_points(4294967294u, 0, 4294967295u, 1, 1, tight);
    EXPECT_EQ(box.llx, 72LL * 4294967294LL);
    EXPECT_EQ(box.urx, 72LL * 4294967295LL);
    // A huge resolution makes everything but the rounded-up corners 0.
    box = box_in_points(5, 5, 6, 6, 4294967295u, tight);
    EXPECT_EQ(integers(box), "0 0 1 1");
}

TEST(InkfenceOptions, ResolutionKeepsTheLow32BitsOfA64BitValue)
{
    struct {
        const char* text;
        std::uint32_t resolution;
    } cases[] = {
        {"4294967368", 72},
        {"-4294967224", 72},
        {"-1", 4294967295u},
        {"99999999999999999999", 4294967295u}, // beyond 64 bits: the largest 64-bit value
    };
    for (const auto& c : cases) {
        char* argv[] = {const_cast<char*>("inkfence"), const_cast<char*>("-r"),
                        const_cast<char*>(c.text), nullptr};
        inkfence_settings settings;
        output_start(help_out, stdout, "standard output");
        parse_arguments(3, argv, &settings, help_out, stderr);
        EXPECT_EQ(settings.resolution, c.resolution) << c.text;
    }
}
