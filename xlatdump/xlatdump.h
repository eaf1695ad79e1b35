// SPDX-License-Identifier: GPL-2.0-or-later
// xlatdump: prints a compiled translation-process file in readable form,
// its header, its tables and its state programs with every instruction
// decoded into a name and an argument.
#pragma once

#include <cstdio>

#include "io.h"

// Messages are "<name>: fatal: <reason>.", under the name the search
// library records for the program, which run_xlatdump sets.
extern const message_style& xlatdump_style;

// The whole program: sets up the search library, checks the arguments,
// finds and opens the file and dumps it to `out`. Returns the exit status;
// only a file that is found but cannot be opened ends the process, in the
// search library. Nothing is read from `in`.
int run_xlatdump(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
