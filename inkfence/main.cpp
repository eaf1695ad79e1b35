/*
 * Runs inkfence on the standard streams; a failure finishing standard output forces exit status 1.
 */
#include "inkfence.h"
#include "output_check.h"

int main(int argc, char** argv)
{
    int status = run_inkfence(argc, argv, stdin, stdout, stderr);
    if (finish_output(stdout, "standard output", "inkfence: ERROR -- ", "") != 0)
        status = 1;
    return status;
}
