// SPDX-License-Identifier: GPL-2.0-or-later
// What the unit tests and the fuzz target need of hexfont's core.
#pragma once

#include <cstdio>

#include "hexfont.h"
#include "io.h"

// Converts the PFB segments of `in` into `font` until the end-of-file
// segment. With `trace` non-null each segment is described on it.
// Returns 0 after the end-of-file segment; 1 after a message on `err`
// naming `input_name`, or silently when an output failed (the caller's
// output_finish reports it).
int convert_font(input& in, output& font, output* trace, const char* input_name, std::FILE* err);
