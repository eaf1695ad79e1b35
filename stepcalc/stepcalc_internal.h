// SPDX-License-Identifier: GPL-2.0-or-later
// What the unit tests and the fuzz target need of stepcalc's core.
#pragma once

#include "io.h"
#include "stepcalc.h"

enum class parse_status { values, invalid_option, no_values };

struct parse_result {
    parse_status status;
    int first_value;             // index in argv of the first value (status values)
    char letter;                 // the offending option letter (status invalid_option)
    float base_resolution = 300; // -R
    bool reverse_mode = false;   // -r: resolutions to steps
};

// Reads the options from argv[1] on and stops at the first value.
parse_result parse_arguments(int argc, const char* const* argv);

// Reads a number the way the command line does: strtod from the start of the
// text with no check, then narrowed to single precision.
float read_number(const char* text);

// Rounds to one decimal, halves away from zero (-0.25 gives -0.3).
double round_to_tenths(double steps);

// Prints the resolution of `steps` (or the steps of a resolution) relative
// to `base`, followed by `separator`.
void print_resolution(output& out, float steps, float base, char separator);
void print_steps(output& out, float resolution, float base, char separator);

// Converts every value in turn as the options in `parsed` ask: a blank
// after each but the last, a line feed after the last.
void convert_values(output& out, const parse_result& parsed, int count, const char* const* values);
