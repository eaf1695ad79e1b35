// pagesift: the reference sorter. It reads no arguments, only standard
// input.
#include <cstdio>

#include "output_check.h"
#include "pagesift.h"

int main()
{
    int status = pagesift(stdin, stdout, stderr);
    // A failed check keeps its own status even if the output failed too.
    int written = finish_output(stdout, "standard output", "", "!");
    return status != 0 ? status : written;
}
