// stepcalc: magnification steps to resolutions, or with -r back to steps.
#include <cstdio>

#include "stepcalc.h"

int main(int argc, char** argv)
{
    return stepcalc(argc, argv, stdout);
}
