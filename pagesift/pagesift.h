// SPDX-License-Identifier: GPL-2.0-or-later
// pagesift: sorts the reference lines of each page of a mini-index
// reference stream by a key taken from each line, and closes every page
// with a "\donewithpage" line.
#pragma once

#include <cstdio>

#include "io.h"

extern const message_style& pagesift_style;

// Filters `in` to `out`; a failed check writes its message to `err`.
// Arguments are ignored. Returns the exit status: the failed check's, or
// 1 when the output could not be written.
int run_pagesift(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
