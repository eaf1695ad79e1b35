// SPDX-License-Identifier: GPL-2.0-or-later
// hexfont: converts a Type 1 font from the segmented binary form (PFB) into
// the hexadecimal text form (PFA), one segment at a time.
#pragma once

#include <cstdio>

#include "io.h"

extern message_style hexfont_style;

// The whole program: "hexfont [-v] pfbfile [pfafile]". Reads and writes
// the files it names (never `in`), the trace of -v on `out`, messages on
// `err`. Returns the exit status.
int run_hexfont(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);

// Exposed for the unit tests and the fuzz target.

// Converts the PFB segments of `in` into `font` until the end-of-file
// segment. With `trace` non-null each segment is described on it.
// Returns 0 after the end-of-file segment; 1 after a message on `err`
// naming `input_name`, or silently when an output failed (the caller's
// output_finish reports it).
int convert_font(input& in, output& font, output* trace, const char* input_name, std::FILE* err);
