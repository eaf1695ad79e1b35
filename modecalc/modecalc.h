// SPDX-License-Identifier: GPL-2.0-or-later
// modecalc: the permission bits a file would have after a symbolic mode,
// worked out without touching the file.
#pragma once

#include <cstdio>

#include "io.h"

// Messages carry the name the program was invoked under, which
// run_modecalc sets.
extern const message_style& modecalc_style;

// The whole program after start-up: reads argv, writes the result to `out`
// and messages to `err`, and returns the exit status. Nothing is read
// from `in`.
int run_modecalc(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
