// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include "io.h"
#include "pagesift.h"

int main(int argc, char** argv)
{
    prepare_standard_descriptors();
    // Runs the filter on the standard streams; its result becomes the exit status.
    int status = run_pagesift(argc, argv, stdin, stdout, stderr);
    return finish_program(status, pagesift_style);
}
