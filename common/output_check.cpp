#include "output_check.h"

#include <cerrno>
#include <cstring>

int finish_output(std::FILE* stream, const char* what, const char* prefix, const char* suffix)
{
    errno = 0;
    bool failed = std::fflush(stream) != 0;
    int saved = errno;
    // An earlier write may have failed while later ones "succeeded" into
    // the buffer; the error indicator remembers it.
    if (std::ferror(stream))
        failed = true;
    errno = 0;
    if (std::fclose(stream) != 0 && !failed) {
        failed = true;
        saved = errno;
    }
    if (!failed)
        return 0;
    std::fprintf(stderr, "%swrite error on %s: %s%s\n", prefix, what,
                 saved != 0 ? std::strerror(saved) : "I/O error", suffix);
    return 1;
}
