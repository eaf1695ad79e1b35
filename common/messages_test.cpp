// SPDX-License-Identifier: GPL-2.0-or-later
// The one writer of messages, on in-memory streams.
#include <string>

#include <gtest/gtest.h>

#include "io.h"
#include "streams.h"

namespace
{

// Frames a text as "prog: fatal: <text>.\n", as the expected output below shows.
constexpr message_style fatal = {"prog", ": fatal: ", "."};
// With an empty name and middle, only the text and a closing "!" remain.
constexpr message_style checks = {"", "", "!"};

} // namespace

TEST(Messages, EachStyleFramesTheTextOnce)
{
    captured_output err;
    report(err.stream(), fatal, "%s not found", "x.ocp");
    report(err.stream(), bare_style, "Usage: %s [-v]", "prog");
    // fail writes the message and returns the status it was given, here 254. The newline inside
    // the text gets no second prefix.
    EXPECT_EQ(fail(254, err.stream(), fatal, "two\nlines"), 254);
    EXPECT_EQ(err.text(),
              "prog: fatal: x.ocp not found.\nUsage: prog [-v]\nprog: fatal: two\nlines.\n");
}

TEST(Messages, TheQuotedLineFollowsByteForByte)
{
    captured_output err;
    // The explicit length of 5 keeps the NUL at index 3, which the C-string constructor would cut
    // off.
    const std::string line("+ a\0b", 5);
    write_message(err.stream(), checks, "missing blank after alpha", line);
    EXPECT_EQ(err.text(), "missing blank after alpha!\n" + line);
}

TEST(Messages, LongerThanTheBufferStillWhole)
{
    // The lengths fall just under message_max, at it, and at three times it. Both report and
    // write_message must pass every byte through.
    for (std::size_t length : {message_max - 20, message_max, 3 * message_max}) {
        captured_output err;
        const std::string name(length, 'n');
        report(err.stream(), fatal, "%s not found", name.c_str());
        EXPECT_EQ(err.text(), "prog: fatal: " + name + " not found.\n") << length;
        captured_output direct;
        write_message(direct.stream(), fatal, name);
        EXPECT_EQ(direct.text(), "prog: fatal: " + name + ".\n") << length;
    }
}
