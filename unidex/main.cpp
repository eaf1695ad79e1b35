#include <cstdio>
#include <span>

#include "output_check.h"
#include "unidex.h"

int main(int argc, char** argv)
{
    int status = unidex(std::span<char* const>(argv + 1, argc > 0 ? argc - 1 : 0), stdout, stderr);
    if (finish_output(stdout, "standard output", "unidex: ", "") != 0 && status == 0)
        status = 1;
    return status;
}
