#include "output_check.h"

#include <cerrno>
#include <cstring>

namespace
{

// When a write failed inside stdio before the final flush, errno still
// holds its reason unless something else failed since; trust it only for
// the errors a write can give.
bool is_write_error(int error)
{
    switch (error) {
    case ENOSPC:
    case EPIPE:
    case EIO:
    case EFBIG:
    case EDQUOT:
    case EBADF:
        return true;
    default:
        return false;
    }
}

} // namespace

int finish_output(std::FILE* stream, const char* what, const char* prefix, const char* suffix)
{
    int earlier = errno;
    errno = 0;
    bool failed = std::fflush(stream) != 0;
    int reason = errno;
    // An earlier write may have failed while later ones "succeeded" into
    // the buffer; the error indicator remembers it.
    if (std::ferror(stream)) {
        failed = true;
        if (reason == 0 && is_write_error(earlier))
            reason = earlier;
    }
    errno = 0;
    if (std::fclose(stream) != 0 && !failed) {
        failed = true;
        reason = errno;
    }
    if (!failed)
        return 0;
    std::fprintf(stderr, "%swrite error on %s: %s%s\n", prefix, what,
                 reason != 0 ? std::strerror(reason) : "I/O error", suffix);
    return 1;
}
