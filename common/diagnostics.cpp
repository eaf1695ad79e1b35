// SPDX-License-Identifier: GPL-2.0-or-later
#include "diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

void exit_with_message(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    // exit, not _exit: a partly written output file must still be flushed.
    std::exit(1);
}

void print_notice(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}
