// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include "io.h"
#include "stepcalc.h"

int main(int argc, char** argv)
{
    // Called before run_stepcalc, so the standard descriptors are prepared before any stream is
    // used.
    prepare_standard_descriptors();
    int status = run_stepcalc(argc, argv, stdin, stdout, stderr);
    return finish_program(status, stepcalc_style);
}
