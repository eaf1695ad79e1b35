// Feeds arbitrary bytes to the filter as its standard input.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pagesift.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (size == 0)
        return 0; // fmemopen refuses an empty buffer
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (in == nullptr)
        return 0;
    pagesift(in, sink, sink);
    std::fclose(in);
    return 0;
}
