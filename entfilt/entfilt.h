// SPDX-License-Identifier: GPL-2.0-or-later
// The entity-reference filters: text from standard input to standard output,
// with numeric character references such as &U-4e2d; or &C0-a440; turned
// into the 0x7F-separated escapes the typesetting macros read and, in the
// Big Five and Shift-JIS variants, every two-byte character wrapped in an
// escape of its own. The three programs are one core built three times.
#pragma once

#include <cstdio>

#include "io.h"

// The style of the variant the program is built as.
extern const message_style& entfilt_style;

// Writes the banner and the filtered text of `in` to `out`, as the variant
// the program is built as. Arguments are ignored. Returns the exit status:
// 0, or 1 when the output could not be written (after a message on `err`).
// The end of the input, or a read error, ends the text; neither is a
// failure.
int run_entfilt(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
