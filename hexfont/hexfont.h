// hexfont: converts a Type 1 font from the segmented binary form (PFB) into
// the hexadecimal text form (PFA), one segment at a time.
#pragma once

#include <cstdio>

struct hexfont_args {
    bool verbose = false;
    const char* input_name = nullptr;
    const char* output_name = nullptr;
};

// Reads "hexfont [-v] pfbfile [pfafile]". A bad option letter or a wrong
// number of names ends the process with its message and status 1.
hexfont_args parse_arguments(int argc, char** argv);

// Converts the PFB segments of `in` into `out` until the end-of-file
// segment. With `trace` non-null each segment is described on it.
// Returns 0 after the end-of-file segment; 1 after a message on standard
// error naming `input_name`, or silently when `out` has failed (its error
// indicator tells, and the caller's output check reports it).
int convert_font(std::FILE* in, std::FILE* out, std::FILE* trace, const char* input_name);

// The whole run after the command line: opens both files, refusing an
// output that is the input file, converts, and checks every write.
// Returns the exit status; ends the process when a file cannot be opened.
int run_hexfont(const hexfont_args& args);
