// SPDX-License-Identifier: GPL-2.0-or-later
// hexfont: converts a Type 1 font from the segmented binary form (PFB) into
// the hexadecimal text form (PFA), one segment at a time.
#pragma once

#include <cstdio>

#include "io.h"

extern const message_style& hexfont_style;

// The whole program: "hexfont [-v] pfbfile [pfafile]". Reads and writes
// the files it names (never `in`), the trace of -v on `out`, messages on
// `err`. Returns the exit status.
int run_hexfont(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
