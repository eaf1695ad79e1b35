// SPDX-License-Identifier: GPL-2.0-or-later
// stepcalc: magnification steps to resolutions in dots per inch, and back.
// One step multiplies the resolution by 1.2; step 0 is the base resolution.
#pragma once

#include <cstdio>

#include "io.h"

// Set from the command line by parse_arguments.
extern float base_resolution; // -R, 300 when not given
extern int reverse_mode;      // -r: resolutions to steps

enum class parse_status { values, invalid_option, no_values };

struct parse_result {
    parse_status status;
    int first_value; // index in argv of the first value (status values)
    char letter;     // the offending option letter (status invalid_option)
};

// Reads the options from argv[1] on and stops at the first value. Sets
// base_resolution and reverse_mode (after resetting them), and never ends
// the process, so that tests and the fuzzer can drive it.
parse_result parse_arguments(int argc, const char* const* argv);

// Reads a number the way the command line does: strtod from the start of the
// text with no check, then narrowed to single precision.
float read_number(const char* text);

// Rounds to one decimal, halves away from zero (-0.25 gives -0.3).
double round_to_tenths(double steps);

// Prints the resolution of `steps` (or, with reverse_mode, the steps of a
// resolution) relative to base_resolution, followed by `separator`.
void print_resolution(output& out, float steps, float base, char separator);
void print_steps(output& out, float resolution, float base, char separator);

// Converts every value in turn: a blank after each but the last, a line
// feed after the last.
void convert_values(output& out, int count, const char* const* values);

extern message_style stepcalc_style;

// The whole program on an argument vector: writes the values to `out`,
// messages to `err`, and returns the exit status. Nothing is read from
// `in`.
int run_stepcalc(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
