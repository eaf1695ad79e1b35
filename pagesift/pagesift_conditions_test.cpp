// SPDX-License-Identifier: GPL-2.0-or-later
// pagesift under the conditions of scripts and pipelines: closed and full
// outputs, non-blocking and slow pipes, input that arrives piece by piece.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

// Pages of five reference lines in reverse key order, enough for many
// pipe buffers and several output buffers.
std::string many_pages()
{
    std::string input;
    for (int page = 0; input.size() < 300000; ++page) {
        input += "!" + std::to_string(page) + "\n";
        for (int i = 4; i >= 0; --i)
            input += "+ a \\.{k" + std::to_string(i) + "} " + std::to_string(page) + "\n";
    }
    return input;
}

} // namespace

TEST(PagesiftConditions, OnlyLostBytesAreAWriteFailure)
{
    const std::string closed = "write error on standard output: Bad file descriptor!\n";
    struct row {
        const char* input;
        std::string err;
        int status;
    };
    const row rows[] = {
        {"", "", 0},
        {"x\n", "missing '!'!\nx\n", 255},
        {"!1\n", closed, 1},
        {"!1\nx\n", "missing '!'!\nx\n" + closed, 255},
    };
    for (const row& r : rows) {
        run_result result = run_program(PAGESIFT_PATH, {.input = r.input, .closed = {1}});
        EXPECT_EQ(result.err, r.err) << r.input;
        EXPECT_EQ(result.status, r.status) << r.input;
    }
}

// Standard input stays open: only a program that stops at the failed
// write ends before the runner gives up on it.
TEST(PagesiftConditions, FirstFailedWriteEndsTheWork)
{
    std::string pages;
    for (int i = 0; i < 30000; ++i)
        pages += "!1\n";
    run_result r = run_program(PAGESIFT_PATH, {.input = pages,
                                               .stdout_path = "/dev/full",
                                               .hold_input_until = 1,
                                               .hold_limit_ms = 60000,
                                               .timeout_ms = 30000});
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.err, "write error on standard output: No space left on device!\n");
    EXPECT_EQ(r.status, 1);
}

TEST(PagesiftConditions, NotYetIsNotTheEnd)
{
    const std::string input = many_pages();
    const std::string expected = run_program(PAGESIFT_PATH, {.input = input}).out;
    for (const run_case& c : slow_pipe_cases(input, expected))
        expect_run(c, run_program(PAGESIFT_PATH, c.options));
}

// A page is complete once the next page line has come: it goes out then,
// not when the input ends.
TEST(PagesiftConditions, PagesArePassedOnBeforeWaitingForInput)
{
    const std::string page = "b \\.{b}\na \\.{c}\n\\donewithpage1\n";
    run_result r = run_program(PAGESIFT_PATH, {.input = "!1\n+ a \\.{c}\n+ b \\.{b}\n!2\n",
                                               .hold_input_until = page.size(),
                                               .hold_limit_ms = 5000});
    EXPECT_TRUE(r.output_before_eof);
    EXPECT_EQ(r.out, page + "\\donewithpage2\n");
}
