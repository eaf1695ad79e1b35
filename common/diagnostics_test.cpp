// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include "run_program.h"

TEST(ExitWithMessage, WritesOnlyTheFormattedLineAndEndsWithStatusOne)
{
    // The probe's "exit" mode gives the file name as an argument, and the whole message must reach
    // standard error with nothing on standard output.
    run_result r = run_program(DIAGNOSTICS_PROBE_PATH, {.args = {"exit", "font.pfb"}});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Can't open font.pfb\n");
    EXPECT_EQ(r.status, 1);
}

TEST(ExitWithMessage, FlushesBufferedOutputOnTheWayOut)
{
    // Bytes still held by stdio when the message is given must reach standard output, because
    // exit_with_message ends with exit and not _exit.
    run_result r = run_program(DIAGNOSTICS_PROBE_PATH, {.args = {"buffered", "x"}});
    EXPECT_EQ(r.out, "partial output");
    EXPECT_EQ(r.err, "Can't open x\n");
    EXPECT_EQ(r.status, 1);
}

TEST(PrintNotice, PrecedesTheFinalMessageAlsoWhenStderrIsAFile)
{
    scratch_dir dir;
    // The shell sends standard error to err.txt and echoes the probe's status, so standard output
    // carries only "1\n".
    run_result r = run_program("/bin/sh", {.args = {"-c", std::string(DIAGNOSTICS_PROBE_PATH) +
                                                              " notice f 2>err.txt; echo $?"},
                                           .cwd = dir.path()});
    EXPECT_EQ(r.out, "1\n");
    EXPECT_EQ(dir.read("err.txt"), "probe version 1.8\nCan't open f\n");

    r = run_program(DIAGNOSTICS_PROBE_PATH, {.args = {"notice", "f"}});
    EXPECT_EQ(r.err, "probe version 1.8\nCan't open f\n");
    EXPECT_EQ(r.status, 1);
}

TEST(PrintNotice, ReturnsToTheCaller)
{
    // A "%s" argument must come out as data, not be taken as a format.
    run_result r = run_program(DIAGNOSTICS_PROBE_PATH, {.args = {"continue", "%s"}});
    EXPECT_EQ(r.out, "went on\n");
    EXPECT_EQ(r.err, "notice about %s\n");
    EXPECT_EQ(r.status, 0);
}
