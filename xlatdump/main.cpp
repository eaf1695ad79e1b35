#include <cstdio>

#include "xlatdump.h"

// The search library keeps its paths and tables until the process ends,
// by design; the leak checker of sanitized builds is told so here, where
// it consults this hook. Other builds never call it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libkpathsea\n";
}

extern "C" const char* __lsan_default_options()
{
    return "print_suppressions=0";
}

int main(int argc, char* argv[])
{
    return xlatdump_main(argc, argv, stdout);
}
