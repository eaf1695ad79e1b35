// SPDX-License-Identifier: GPL-2.0-or-later
// inkfence: the bounding box of the ink in a raw bitmap (P4) or raw
// pixmap (P6) image, printed in PostScript points as the two
// document-structuring comment lines.
#pragma once

#include <cstdio>

#include "io.h"

extern const message_style& inkfence_style;

// The whole program: reads the named file or `in`, prints the box on
// `out`, messages on `err`. Returns the exit status.
int run_inkfence(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
