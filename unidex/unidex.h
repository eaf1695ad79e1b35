// SPDX-License-Identifier: GPL-2.0-or-later
// unidex: merges the index files of several typeset documents into one
// master index.
#pragma once

#include <cstdio>

#include "io.h"

extern const message_style& unidex_style;

// The whole run over the documents named by the arguments; standard input
// is not read. Returns the exit status.
int run_unidex(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
