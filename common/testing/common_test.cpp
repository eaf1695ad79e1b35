#include <unistd.h>

#include <gtest/gtest.h>

#include "run_program.h"

TEST(OutputCheck, SuccessfulWriteIsSilent)
{
    run_result r = run_program(WRITE_PROBE_PATH, {.args = {"hello\n"}});
    EXPECT_EQ(r.out, "hello\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(OutputCheck, FullDeviceIsReported)
{
    run_result r = run_program(WRITE_PROBE_PATH, {.args = {"hello\n"}, .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "probe: write error on standard output: No space left on device.\n");
    EXPECT_EQ(r.status, 1);
}

TEST(OutputCheck, NothingWrittenStillChecksTheStream)
{
    run_result r = run_program(WRITE_PROBE_PATH, {.stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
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

TEST(OutputCheck, FailureBeforeTheLastFlushKeepsItsReason)
{
    // More than stdio buffers, so the first failed write happens early.
    run_result r = run_program(WRITE_PROBE_PATH,
                               {.args = {std::string(100000, 'x')}, .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "probe: write error on standard output: No space left on device.\n");
    EXPECT_EQ(r.status, 1);
}
