// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

// Both lines go to the error stream: the version line, then the usage line. Its program name comes
// from stepcalc_style, not from argv[0], as the renamed rows show.
const std::string usage = "stepcalc (glyphkit) version 1.8\n"
                          "Usage: stepcalc [-r] [-Rdpi] size . . .\n";

} // namespace

// The rounding and the reading of numbers are the unit tests' business;
// here the rows show how values, options and output fit together.
TEST(Stepcalc, ValuesAndOptions)
{
    // Each value v prints 300 * 1.2^v + 0.5, truncated: step 3 gives 518.4 + 0.5, so 518; step 10
    // gives 1857.52 + 0.5, so 1858. In reverse, 72 gives ln(0.24) / ln 1.2 = -7.83, printed as
    // -7.8 with %f. A lone "-" is an empty option group and is skipped. After a value, "-r",
    // "-R600", "x" and "" all read as 0 steps, hence 300.
    const std::vector<run_case> cases = {
        {"steps", {.args = {"0", "1", "2", "3", "4", "5"}}, "300 360 432 518 622 746\n"},
        {"odd steps", {.args = {"0.5", "-1", "-2", "10"}}, "329 250 208 1858\n"},
        {"base glued", {.args = {"-R600", "1"}}, "720\n"},
        {"last base wins", {.args = {"-R600", "-R", "72", "0", "1"}}, "72 86\n"},
        {"lone dash", {.args = {"-", "1"}}, "360\n"},
        {"whole steps",
         {.args = {"-r", "360", "300", "250", "100", "301", "299"}},
         "1 0 -1 -6 0 0\n"},
        {"tenths", {.args = {"-r", "329", "600", "72"}}, "0.500000 3.800000 -7.800000\n"},
        {"grouped", {.args = {"-rR600", "300"}}, "-3.800000\n"},
        {"apart", {.args = {"-r", "-R", "600", "300", "1200"}}, "-3.800000 3.800000\n"},
        // The r belongs to the value of R: still steps to resolution.
        {"r in the base", {.args = {"-R600r", "1"}}, "720\n"},
        // After the first value, options are values too.
        {"after a value", {.args = {"1", "-r", "-R600", "x", ""}}, "360 300 300 300 300\n"},
        {"loose numbers", {.args = {"1.5junk", " 2", "0x1"}}, "394 432 360\n"},
        {"range", {.args = {"200", "1e6", "nan", "-inf"}}, "2057645071178700032 inf nan 0\n"},
        {"range back", {.args = {"-r", "0", "-5", "inf"}}, "-inf nan inf\n"},
    };
    expect_runs(STEPCALC_PATH, cases);
}

TEST(Stepcalc, UsageAndInvalidOptions)
{
    // The usage comes whenever no argument is left for a value, even after a complete -R. A letter
    // other than r and R, or an R that ends the last argument, stops the parse at that letter. The
    // message names stepcalc whatever argv[0] is.
    const std::vector<run_case> cases = {
        {"no values", {}, "", usage, 1},
        {"options alone", {.args = {"-r", "-R", "600"}}, "", usage, 1},
        {"lone dash", {.args = {"-R600", "-"}}, "", usage, 1},
        {"unknown", {.args = {"-x", "1"}}, "", "stepcalc: x invalid option\n", 1},
        {"first unknown", {.args = {"-rx", "-y", "1"}}, "", "stepcalc: x invalid option\n", 1},
        {"base missing", {.args = {"-r", "-R"}}, "", "stepcalc: R invalid option\n", 1},
        {"renamed", {.args = {"-q"}, .argv0 = "step"}, "", "stepcalc: q invalid option\n", 1},
        {"renamed, usage", {.argv0 = "/usr/bin/renamed-step-tool"}, "", usage, 1},
    };
    expect_runs(STEPCALC_PATH, cases);
}

// Only lost bytes are a write failure, and a pipe that is not ready yet
// loses none.
TEST(Stepcalc, HostileStandardOutput)
{
    // 20000 values of "1" give 20000 copies of "360 ", 80000 bytes. The last blank becomes the
    // line feed that convert_values writes after the last value.
    std::vector<std::string> many;
    std::string many_out;
    for (int i = 0; i < 20000; ++i) {
        many.push_back("1");
        many_out += "360 ";
    }
    many_out.back() = '\n';
    // With standard output closed, the -x row writes nothing there, so only the option message
    // appears and no write error.
    const run_case cases[] = {
        {"full device",
         {.args = {"1"}, .stdout_path = "/dev/full"},
         "",
         "stepcalc: write error on standard output: No space left on device\n",
         1},
        {"full device, many values",
         {.args = many, .stdout_path = "/dev/full"},
         "",
         "stepcalc: write error on standard output: No space left on device\n",
         1},
        {"closed",
         {.args = {"1"}, .closed = {1}},
         "",
         "stepcalc: write error on standard output: Bad file descriptor\n",
         1},
        {"closed, nothing written",
         {.args = {"-x"}, .closed = {1}},
         "",
         "stepcalc: x invalid option\n",
         1},
        {"non-blocking, read slowly",
         {.args = many, .nonblocking_output = true, .output_pause_ms = 1},
         many_out,
         "",
         0},
    };
    for (const run_case& c : cases)
        expect_run(c, run_program(STEPCALC_PATH, c.options));
}
