// Writes its arguments to standard output, then reports through the shared
// output check; lets the check be tested against real devices.
#include <cstdio>

#include "output_check.h"

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        std::fputs(argv[i], stdout);
    return finish_output(stdout, "standard output", "probe: ", ".");
}
