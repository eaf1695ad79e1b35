// SPDX-License-Identifier: GPL-2.0-or-later
// Drives the two diagnostics operations from the command line, so that
// their exit status and both streams can be checked in a real process:
//   diagnostics_probe exit NAME     "Can't open NAME\n", status 1
//   diagnostics_probe notice NAME   a version notice, then the exit
//   diagnostics_probe buffered NAME unflushed standard output, then the exit
//   diagnostics_probe continue NAME a notice and a normal return
#include <cstdio>
#include <cstring>

#include "diagnostics.h"

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const char* mode = argv[1];
    if (std::strcmp(mode, "notice") == 0) {
        print_notice("probe version %d.%d\n", 1, 8);
    } else if (std::strcmp(mode, "buffered") == 0) {
        std::fputs("partial output", stdout);
    } else if (std::strcmp(mode, "continue") == 0) {
        print_notice("notice about %s\n", argv[2]);
        std::fputs("went on\n", stdout);
        return 0;
    }
    exit_with_message("Can't open %s\n", argv[2]);
}
