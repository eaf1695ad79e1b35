// SPDX-License-Identifier: GPL-2.0-or-later
// The search library keeps its paths and tables until the process ends,
// by design; the leak checker of sanitized builds is told so here, where
// it consults these hooks. Other builds never call them.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libkpathsea\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}
