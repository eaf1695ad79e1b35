// SPDX-License-Identifier: GPL-2.0-or-later
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

const std::string usage = "stepcalc (glyphkit) version 1.8\n"
                          "Usage: stepcalc [-r] [-Rdpi] size . . .\n";

run_result stepcalc(std::vector<std::string> args)
{
    return run_program(STEPCALC_PATH, {.args = std::move(args)});
}

struct example {
    std::vector<std::string> args;
    std::string out;
};

void expect_outputs(const std::vector<example>& examples)
{
    for (const example& e : examples) {
        run_result r = stepcalc(e.args);
        std::string command = "stepcalc";
        for (const std::string& a : e.args)
            command += " " + a;
        EXPECT_EQ(r.out, e.out) << command;
        EXPECT_EQ(r.err, "") << command;
        EXPECT_EQ(r.status, 0) << command;
    }
}

void expect_failure(const std::vector<std::string>& args, const std::string& err)
{
    run_result r = stepcalc(args);
    EXPECT_EQ(r.out, "") << err;
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, 1) << err;
}

} // namespace

TEST(Stepcalc, StepsToResolution)
{
    expect_outputs({
        {{"0", "1", "2", "3", "4", "5"}, "300 360 432 518 622 746\n"},
        {{"0.5"}, "329\n"},
        {{"-1"}, "250\n"},
        {{"-2"}, "208\n"},
        {{"10"}, "1858\n"},
        {{"-R600", "1"}, "720\n"},
        {{"-R", "600", "1"}, "720\n"},
        {{"-R600", "-R", "72", "0", "1"}, "72 86\n"},
        {{"-", "1"}, "360\n"},
    });
}

TEST(Stepcalc, ResolutionToSteps)
{
    expect_outputs({
        {{"-r", "360"}, "1\n"},
        {{"-r", "300"}, "0\n"},
        {{"-r", "250"}, "-1\n"},
        {{"-r", "329"}, "0.500000\n"},
        {{"-r", "600"}, "3.800000\n"},
        {{"-r", "72"}, "-7.800000\n"},
        {{"-r", "100"}, "-6\n"},
        {{"-r", "301"}, "0\n"},
        {{"-r", "299"}, "0\n"},
        {{"-rR600", "300"}, "-3.800000\n"},
        {{"-r", "-R", "600", "300", "1200"}, "-3.800000 3.800000\n"},
        // The r belongs to the value of R: still steps to resolution.
        {{"-R600r", "1"}, "720\n"},
    });
}

TEST(Stepcalc, ValuesAreReadWithoutChecks)
{
    expect_outputs({
        // After the first value, options are values too.
        {{"1", "-r"}, "360 300\n"},
        {{"1", "-R600", "x", ""}, "360 300 300 300\n"},
        {{"1.5junk", " 2", "0x1"}, "394 432 360\n"},
        // -R takes the next argument whatever it is: here "-r", which reads as 0.
        {{"-R", "-r", "3"}, "0\n"},
    });
}

TEST(Stepcalc, OutOfRangeValues)
{
    expect_outputs({
        {{"200", "1e6", "nan", "-inf"}, "2057645071178700032 inf nan 0\n"},
        {{"-r", "0", "-5", "inf"}, "-inf nan inf\n"},
        {{"-rR0", "300"}, "inf\n"},
    });
}

TEST(Stepcalc, UsageWhenNoValueIsLeft)
{
    expect_failure({}, usage);
    expect_failure({"-r"}, usage);
    expect_failure({"-R", "600"}, usage);
    expect_failure({"-R600", "-"}, usage);
}

TEST(Stepcalc, InvalidOptions)
{
    expect_failure({"-.5"}, "stepcalc: . invalid option\n");
    expect_failure({"-R"}, "stepcalc: R invalid option\n");
    expect_failure({"-r", "-R"}, "stepcalc: R invalid option\n");
    expect_failure({"-x", "1"}, "stepcalc: x invalid option\n");
    expect_failure({"-rx", "-y", "1"}, "stepcalc: x invalid option\n");
    expect_failure({"--", "1"}, "stepcalc: - invalid option\n");
    expect_failure({"-v"}, "stepcalc: v invalid option\n");
}

TEST(Stepcalc, NameInMessagesIsFixed)
{
    run_result r = run_program(STEPCALC_PATH, {.args = {"-q"}, .argv0 = "renamed-step-tool"});
    EXPECT_EQ(r.err, "stepcalc: q invalid option\n");
    r = run_program(STEPCALC_PATH, {.argv0 = "/usr/bin/renamed-step-tool"});
    EXPECT_EQ(r.err, usage);
    EXPECT_EQ(r.status, 1);
}
