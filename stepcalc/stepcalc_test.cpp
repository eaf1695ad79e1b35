// SPDX-License-Identifier: GPL-2.0-or-later
#include "stepcalc_internal.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "streams.h"

namespace
{

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float not_a_number = std::numeric_limits<float>::quiet_NaN();

output out_buffer;

// What print_resolution or print_steps writes for one value, separator
// included.
template <typename Print> std::string printed(Print print, float value, float base)
{
    captured_output out;
    output_start(out_buffer, out.stream(), "memory");
    print(out_buffer, value, base, '|');
    output_flush(out_buffer);
    return out.text();
}

std::string resolution(float steps, float base = 300)
{
    return printed(print_resolution, steps, base);
}

std::string steps(float resolution, float base = 300)
{
    return printed(print_steps, resolution, base);
}

parse_result parse(std::vector<const char*> args)
{
    // parse_arguments starts at argv[1], so a program name goes first, and first_value counts it.
    args.insert(args.begin(), "stepcalc");
    return parse_arguments(static_cast<int>(args.size()), args.data());
}

} // namespace

TEST(StepcalcParseArguments, OptionGroupsAndTheirValues)
{
    parse_result r = parse({"-rR600", "1"});
    EXPECT_EQ(r.status, parse_status::values);
    EXPECT_EQ(r.first_value, 2);
    EXPECT_EQ(r.reverse_mode, 1);
    EXPECT_EQ(r.base_resolution, 600.0f);

    // A bare "-" is an empty group. "-R" takes "600" from the next argument, then "-R700x" reads
    // 700 through strtod and wins as the later one. "5" is argv[6].
    r = parse({"-r", "-", "-R", "600", "-R700x", "5"});
    EXPECT_EQ(r.status, parse_status::values);
    EXPECT_EQ(r.first_value, 6);
    EXPECT_EQ(r.base_resolution, 700.0f);

    // The separate value is taken whatever it looks like.
    r = parse({"-R", "-r", "2"});
    EXPECT_EQ(r.first_value, 3);
    EXPECT_EQ(r.reverse_mode, 0);
    // strtod reads no number from "-r", so the base becomes 0.
    EXPECT_EQ(r.base_resolution, 0.0f);

    // Letters after R belong to its value.
    r = parse({"-Rrx"});
    // "-Rrx" hands "rx" to strtod, which gives base 0, and leaves no argument for a value.
    EXPECT_EQ(r.status, parse_status::no_values);
    EXPECT_EQ(r.reverse_mode, 0);
}

TEST(StepcalcParseArguments, StateIsResetOnEveryCall)
{
    parse({"-rR72", "1"});
    parse_result r = parse({"1"});
    EXPECT_EQ(r.reverse_mode, 0);
    EXPECT_EQ(r.base_resolution, 300.0f);
}

TEST(StepcalcParseArguments, WhereTheValuesBegin)
{
    // A '-' followed by a digit is a value, so "-5" is argv[1] and the "-r" after it is a value
    // too. An empty argument ends the options because its first byte is not '-'.
    EXPECT_EQ(parse({"-5", "-r"}).first_value, 1);
    EXPECT_EQ(parse({"-r", "x", "-r"}).first_value, 2);
    EXPECT_EQ(parse({"-r", ""}).first_value, 2);
    EXPECT_EQ(parse({}).status, parse_status::no_values);
    EXPECT_EQ(parse({"-r", "-R", "600"}).status, parse_status::no_values);
}

TEST(StepcalcParseArguments, InvalidOptions)
{
    struct {
        std::vector<const char*> args;
        char letter;
    } const cases[] = {
        {{"-.5"}, '.'},      {{"-x", "1"}, 'x'}, {{"-rx", "1"}, 'x'}, {{"--", "1"}, '-'},
        {{"-R"}, 'R'},       {{"-rR"}, 'R'},     {{"-r", "-R"}, 'R'}, {{"-r", "-x", "-y"}, 'x'},
        {{"-\xe9"}, '\xe9'},
    };
    // '.' is not a digit, so "-.5" is an option group whose letter is '.'. In "--" the second '-'
    // is the letter, and a non-ASCII byte is reported as it is.
    for (const auto& c : cases) {
        parse_result r = parse(c.args);
        EXPECT_EQ(r.status, parse_status::invalid_option) << c.args[0];
        EXPECT_EQ(r.letter, c.letter) << c.args[0];
    }
}

TEST(StepcalcReadNumber, ReadsLikeStrtodThenNarrows)
{
    EXPECT_EQ(read_number("abc"), 0.0f);
    EXPECT_EQ(read_number("12.5abc"), 12.5f);
    EXPECT_EQ(read_number("  7"), 7.0f);
    EXPECT_EQ(read_number("0x10"), 16.0f);
    EXPECT_EQ(read_number("0.1"), 0.1f);
    // 1e-60 is nonzero as a double but below the smallest float, so the store to single precision
    // gives 0.
    EXPECT_EQ(read_number("1e-60"), 0.0f);
    EXPECT_EQ(read_number("1e300"), inf);
    EXPECT_EQ(read_number("-1e300"), -inf);
    EXPECT_EQ(read_number("INF"), inf);
    EXPECT_TRUE(std::isnan(read_number("nan")));
    // Beyond the largest float but closer to it than to the next power of two.
    EXPECT_EQ(read_number("3.40282356e38"), std::numeric_limits<float>::max());
    EXPECT_EQ(read_number("3.4028236e38"), inf);
}

TEST(StepcalcStepsToResolution, RoundsHalfUpThenTruncates)
{
    // Base 0.5 at step 0 gives 0.5 + 0.5 = 1; base 0.49 gives 0.99, which truncates to 0.
    EXPECT_EQ(resolution(0, 0.5f), "1|");
    EXPECT_EQ(resolution(0, 0.49f), "0|");
    // Negative results truncate toward zero, never to "-0".
    EXPECT_EQ(resolution(0, -300), "-299|");
    // -0.9 + 0.5 = -0.4 truncates to the int 0, which %d prints without a sign. Step -inf makes
    // 1.2^step 0, leaving 0.5.
    EXPECT_EQ(resolution(0, -0.9f), "0|");
    EXPECT_EQ(resolution(-inf), "0|");
}

TEST(StepcalcStepsToResolution, ResultsBeyondTheIntRange)
{
    // 2147483520.5 fits an int and goes through %d. 2147483648.5 and -2147483903.5 fall outside
    // that range, so trunc and %.0f print them. -2147483647.5 lies inside and truncates toward
    // zero.
    EXPECT_EQ(resolution(0, 2147483520.0f), "2147483520|");
    EXPECT_EQ(resolution(0, 2147483648.0f), "2147483648|");
    EXPECT_EQ(resolution(0, -2147483648.0f), "-2147483647|");
    EXPECT_EQ(resolution(0, -2147483904.0f), "-2147483903|");
    EXPECT_EQ(resolution(0, 1e30f), "1000000015047466219876688855040|");
    EXPECT_EQ(resolution(100), "24845392357|");
    // 1.2^1e6 overflows to infinity, and a negative base makes it -inf. Step -inf with an infinite
    // base gives 0 * inf, which is NaN.
    EXPECT_EQ(resolution(1e6f), "inf|");
    EXPECT_EQ(resolution(1e6f, -300), "-inf|");
    EXPECT_EQ(resolution(inf), "inf|");
    EXPECT_EQ(resolution(not_a_number), "nan|");
    EXPECT_EQ(resolution(0, not_a_number), "nan|");
    EXPECT_EQ(resolution(-inf, inf), "nan|");
}

TEST(StepcalcRoundToTenths, HalvesGoAwayFromZero)
{
    // -0.25 takes the negative branch: -floor(0.5 + 2.5) / 10 = -0.3. -0.04 gives -floor(0.9) /
    // 10, a negative zero, which equals 0.0.
    EXPECT_EQ(round_to_tenths(0.25), 0.3);
    EXPECT_EQ(round_to_tenths(-0.25), -0.3);
    EXPECT_EQ(round_to_tenths(0.2499), 0.2);
    EXPECT_EQ(round_to_tenths(-0.2499), -0.2);
    EXPECT_EQ(round_to_tenths(-0.04), 0.0);
}

TEST(StepcalcResolutionToSteps, RoundingTurnsAtHalfATenth)
{
    // Either side of 300 * 1.2^0.05 and 300 * 1.2^-0.05, where the rounding turns.
    EXPECT_EQ(steps(302.74f), "0|");
    EXPECT_EQ(steps(302.75f), "0.100000|");
    EXPECT_EQ(steps(297.28f), "0|");
    EXPECT_EQ(steps(297.27f), "-0.100000|");
}

TEST(StepcalcResolutionToSteps, TenthsTestIsMadeInSinglePrecision)
{
    // d times 10 lands just below a whole number unless it is rounded to
    // single precision, which would lose the tenth.
    struct {
        float resolution, base;
        const char* out;
    } cases[] = {
        {440, 300, "2.100000|"},
        {205, 300, "-2.100000|"},
        {1100, 300, "7.100000|"},
        {1468810, 5, "69.099998|"},
    };
    // 440 at 300 is 2.1006 steps, narrowed to 2.1f, which lies just below 2.1. Times 10 and
    // rounded to single precision it is 21, so the tenths digit is 1 and %f prints it. Left
    // unrounded, it would be 20.999999, truncate to 20 and print as "2".
    for (const auto& c : cases)
        EXPECT_EQ(steps(c.resolution, c.base), c.out) << c.resolution << " at " << c.base;
}

TEST(StepcalcResolutionToSteps, ExtremesStayFinite)
{
    float tiny = std::numeric_limits<float>::denorm_min();
    float huge = std::numeric_limits<float>::max();
    // ln(FLT_MAX) - ln(denorm_min) is about 88.72 + 103.28 = 192.0. Divided by ln 1.2 that is
    // about 1053.1, whose float prints as 1053.099976.
    EXPECT_EQ(steps(huge, tiny), "1053.099976|");
    EXPECT_EQ(steps(tiny, huge), "-1053.099976|");
}

TEST(StepcalcResolutionToSteps, LogarithmOutsideTheReals)
{
    // ln 0 is -inf, and so is ln of -0. A zero base makes the difference +inf, an infinite base
    // -inf. A negative argument, -inf minus -inf, or inf minus inf gives NaN, printed unsigned.
    EXPECT_EQ(steps(0), "-inf|");
    EXPECT_EQ(steps(-0.0f), "-inf|");
    EXPECT_EQ(steps(inf), "inf|");
    EXPECT_EQ(steps(300, 0), "inf|");
    EXPECT_EQ(steps(300, inf), "-inf|");
    EXPECT_EQ(steps(-300), "nan|");
    EXPECT_EQ(steps(300, -300), "nan|");
    EXPECT_EQ(steps(0, 0), "nan|");
    EXPECT_EQ(steps(inf, inf), "nan|");
    EXPECT_EQ(steps(not_a_number), "nan|");
}

TEST(StepcalcConvertValues, SeparatorsAndMode)
{
    parse_result r = parse({"-r", "1"});
    // "junk" and "0" both read as 0, whose logarithm gives -inf. The blanks between values and the
    // final line feed come from convert_values.
    const char* values[] = {"360", "junk", "0"};
    captured_output out;
    output_start(out_buffer, out.stream(), "memory");
    convert_values(out_buffer, r, 3, values);
    output_flush(out_buffer);
    EXPECT_EQ(out.text(), "1 -inf -inf\n");
}
