// SPDX-License-Identifier: GPL-2.0-or-later
// stepcalc: magnification steps to resolutions in dots per inch, and back.
// One step multiplies the resolution by 1.2; step 0 is the base resolution.
#pragma once

#include <cstdio>

#include "io.h"

extern const message_style& stepcalc_style;

// The whole program on an argument vector: writes the values to `out`,
// messages to `err`, and returns the exit status. Nothing is read from
// `in`.
int run_stepcalc(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
