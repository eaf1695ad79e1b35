// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "io.h"
#include "run_program.h"
#include "streams.h"

// Only lost bytes are a write failure; the reason named is the real one.
TEST(IoLayer, WriteFailuresAreReportedOnceWithTheirReason)
{
    const std::string full = "probe: write error on standard output: No space left on device.\n";
    const std::string closed = "probe: write error on standard output: Bad file descriptor.\n";
    const run_case cases[] = {
        {"written", {.args = {"write", "hello\n"}}, "hello\n", "", 0},
        {"full device", {.args = {"write", "hello\n"}, .stdout_path = "/dev/full"}, "", full, 1},
        {"full device, more than a buffer",
         {.args = {"write", std::string(100000, 'x')}, .stdout_path = "/dev/full"},
         "",
         full,
         1},
        {"nothing written to a full device",
         {.args = {"write"}, .stdout_path = "/dev/full"},
         "",
         "",
         0},
        {"nothing written to a closed output", {.args = {"write"}, .closed = {1}}, "", "", 0},
        {"written to a closed output",
         {.args = {"write", "hello\n"}, .closed = {1}},
         "",
         closed,
         1},
    };
    for (const run_case& c : cases)
        expect_run(c, run_program(IO_PROBE_PATH, c.options));
}

// A file opened while a standard descriptor is closed must not take its
// place: the trace and the message would land in the file.
TEST(IoLayer, NoFileLandsOnAClosedStandardDescriptor)
{
    const std::vector<std::vector<int>> closings = {{0}, {1}, {2}, {0, 1}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closings) {
        scratch_dir dir;
        run_result r = run_program(IO_PROBE_PATH,
                                   {.args = {"open", "f"}, .cwd = dir.path(), .closed = closed});
        EXPECT_EQ(dir.read("f"), "data") << closed.size() << " closed, first " << closed[0];
    }
}

// Non-blocking pipes in either direction, fed or drained slowly: every
// byte arrives and the status is a success.
TEST(IoLayer, NotYetIsNotTheEnd)
{
    std::string text;
    for (int i = 0; text.size() < 300000; ++i)
        text += std::to_string(i) + "\n";
    for (run_case c : slow_pipe_cases(text, text)) {
        c.options.args = {"copy"};
        expect_run(c, run_program(IO_PROBE_PATH, c.options));
    }
}

// What has been read goes out before the filter waits for more input.
TEST(IoLayer, OutputIsPassedOnBeforeWaitingForInput)
{
    const std::string sizes[] = {"hello\n", std::string(10000, 'a')};
    for (const std::string& text : sizes) {
        run_result r = run_program(IO_PROBE_PATH, {.args = {"copy"},
                                                   .input = text,
                                                   .hold_input_until = text.size(),
                                                   .hold_limit_ms = 5000});
        EXPECT_TRUE(r.output_before_eof) << text.size() << " bytes";
        EXPECT_EQ(r.out, text);
    }
}

TEST(RunProgram, FeedsInputAndRunsInScratchDirectory)
{
    scratch_dir dir;
    dir.write("sub/a.txt", bytes("x\0y"));
    EXPECT_EQ(dir.read("sub/a.txt"), bytes("x\0y"));
    run_result r =
        run_program("/bin/sh", {.args = {"-c", "cat sub/a.txt; cat; echo err >&2; exit 3"},
                                .input = std::string(200000, 'z'),
                                .cwd = dir.path()});
    EXPECT_EQ(r.out, bytes("x\0y") + std::string(200000, 'z'));
    EXPECT_EQ(r.err, "err\n");
    EXPECT_EQ(r.status, 3);
}
