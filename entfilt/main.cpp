// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>

#include "entfilt.h"
#include "io.h"

int main(int argc, char** argv)
{
    prepare_standard_descriptors();
    // The filter reads stdin, writes stdout and reports on stderr; finish_program receives its
    // status.
    int status = run_entfilt(argc, argv, stdin, stdout, stderr);
    return finish_program(status, entfilt_style);
}
