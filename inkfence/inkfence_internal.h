// SPDX-License-Identifier: GPL-2.0-or-later
// What the unit tests and the fuzz target need of inkfence's core.
#pragma once

#include <cstdint>
#include <cstdio>

#include "inkfence.h"
#include "io.h"

struct inkfence_settings {
    const char* input_name = nullptr;      // nullptr: standard input
    const char* resolution_text = nullptr; // the "-r" value in force, for messages
    std::uint32_t resolution = 72;
    bool tight = true;
};

// Examines the arguments left to right. Returns -1 when the image is to be
// read with `settings`, or the exit status when an argument ended the run
// (help and version go to `out`; an unknown option, an unusable resolution).
int parse_arguments(int argc, char** argv, inkfence_settings* settings, output& out,
                    std::FILE* err);

// Finds the leftmost and rightmost ink columns of one raster row. For a
// bitmap the padding bits of the last byte must already be cleared.
// Returns false when the row holds no ink.
bool row_ink_columns(const unsigned char* row, std::uint64_t row_bytes, bool bitmap,
                     unsigned char background, std::uint32_t* left, std::uint32_t* right);

struct point_box {
    long long llx, lly, urx, ury;
    double hx0, hy0, hx1, hy1;
};

// Converts pixel edges (x0, y0 lower left; x1, y1 upper right) to points.
point_box box_in_points(std::uint64_t x0, std::uint64_t y0, std::uint64_t x1, std::uint64_t y1,
                        std::uint32_t resolution, bool tight);
