/*
 * Runs modecalc on the standard streams, then finishes standard output; a failure there turns a
 * zero status into 1 but keeps an earlier nonzero one.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "modecalc.h"
#include "output_check.h"

int main(int argc, char** argv)
{
    int status = modecalc_main(argc, argv, stdout, stderr);

    // The write-error message carries the invoked name like every other.
    const char* name = program_name(argc, argv);
    // Room for the two characters of ": " and the terminating NUL.
    std::size_t size = std::strlen(name) + 3;
    char* prefix = static_cast<char*>(std::malloc(size));
    if (prefix != nullptr)
        std::snprintf(prefix, size, "%s: ", name);
    // When malloc fails, the fixed name still labels the message.
    if (finish_output(stdout, "standard output", prefix != nullptr ? prefix : "modecalc: ", "") !=
            0 &&
        status == 0)
        status = 1;
    std::free(prefix);
    return status;
}
