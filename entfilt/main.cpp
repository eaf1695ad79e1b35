// One source, three programs: CMake compiles this file once per program
// with ENTFILT_VARIANT naming its entry in filter_variants, so the Big Five,
// Shift-JIS and plain filters differ in data alone. Arguments are ignored.
#include "entfilt.h"

int main()
{
    return entfilt_run(stdin, stdout, filter_variants[ENTFILT_VARIANT]);
}
