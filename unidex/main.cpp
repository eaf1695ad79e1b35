// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include "io.h"
#include "unidex.h"

int main(int argc, char** argv)
{
    // Called before run_unidex, so the standard descriptors are prepared before any stream is
    // used.
    prepare_standard_descriptors();
    int status = run_unidex(argc, argv, stdin, stdout, stderr);
    return finish_program(status, unidex_style);
}
