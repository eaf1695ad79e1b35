// SPDX-License-Identifier: GPL-2.0-or-later
// The three filters under the conditions of scripts and pipelines: a full
// output, non-blocking and slow pipes, input that arrives piece by piece.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

struct program {
    const char* path;
    const char* name;
};

const std::vector<program> programs = {
    {ENTFILTB_PATH, "entfiltb"}, {ENTFILTJ_PATH, "entfiltj"}, {ENTFILT_PATH, "entfilt"}};

std::string banner(const program& p)
{
    return std::string("\\def\\CNSpreproc{") + p.name + " (MLT ver. 4.8.4)}";
}

// Text with references and two-byte characters, over many pipe buffers.
std::string long_text()
{
    std::string text;
    while (text.size() < 300000)
        text += "ab &U-4e2d; \xa4\xa4 &C3-21\n";
    return text;
}

} // namespace

// Standard input stays open: only a filter that stops at the failed write
// ends before the runner gives up on it.
TEST(EntfiltConditions, FirstFailedWriteEndsTheWork)
{
    for (const program& p : programs) {
        run_result r = run_program(p.path, {.input = long_text(),
                                            .stdout_path = "/dev/full",
                                            .hold_input_until = 1,
                                            .hold_limit_ms = 60000,
                                            .timeout_ms = 30000});
        EXPECT_FALSE(r.timed_out) << p.name;
        EXPECT_EQ(r.err, std::string(p.name) +
                             ": write error on standard output: No space left on device\n");
        EXPECT_EQ(r.status, 1) << p.name;
    }
}

// What a read gave goes out before the filter waits for more, however
// much it was.
TEST(EntfiltConditions, OutputIsPassedOnBeforeWaitingForInput)
{
    const std::string texts[] = {"hello\n", std::string(10000, 'a')};
    for (const program& p : programs) {
        for (const std::string& text : texts) {
            const std::string expected = banner(p) + text;
            run_result r = run_program(
                p.path,
                {.input = text, .hold_input_until = expected.size(), .hold_limit_ms = 5000});
            EXPECT_TRUE(r.output_before_eof) << p.name << ", " << text.size() << " bytes";
            EXPECT_EQ(r.out, expected) << p.name;
        }
    }
}

TEST(EntfiltConditions, NotYetIsNotTheEnd)
{
    const std::string text = long_text();
    for (const program& p : programs) {
        SCOPED_TRACE(p.name);
        const std::string expected = run_program(p.path, {.input = text}).out;
        for (const run_case& c : slow_pipe_cases(text, expected))
            expect_run(c, run_program(p.path, c.options));
    }
}
