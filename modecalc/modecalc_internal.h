// SPDX-License-Identifier: GPL-2.0-or-later
// What the unit tests and the fuzz target need of modecalc's core.
#pragma once

#include <string_view>

#include "modecalc.h"

// What a whole MODE asks for. Every "+" clause adds to add_mask and every
// "-" clause to remove_mask; both are applied once, after the last clause,
// so clause order never matters and removal always wins.
struct mode_masks {
    unsigned add_mask = 0;
    unsigned remove_mask = 0;
};

enum class mode_error {
    none,
    bad_operator,  // "Invalid mode": no "+", "-" or "=" where one belongs
    bad_separator, // "Invalid mode.": junk after a clause's permission letters
};

// Parses all of `mode` into `masks`. On an error, `masks` holds what the
// clauses before the bad one gathered.
mode_error parse_mode(std::string_view mode, mode_masks* masks);

// The low twelve bits of `st_mode` as `masks` change them.
unsigned apply_mode(unsigned st_mode, const mode_masks& masks);

// The name messages use: argv[0] as given, or a fixed word when the
// program was started without one.
const char* program_name(int argc, char* const* argv);
