#include "hexfont.h"

// File-level, so the derived output name stays reachable until the exit.
static hexfont_args args;

int main(int argc, char** argv)
{
    args = parse_arguments(argc, argv);
    return run_hexfont(args);
}
