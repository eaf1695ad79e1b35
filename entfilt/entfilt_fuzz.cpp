// Feeds arbitrary bytes through the filter in-process. The first byte picks
// the variant, so one corpus covers all three programs.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "entfilt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const filter_variant& variant = filter_variants[data[0] % filter_variants.size()];
    // fmemopen wants a writable buffer and at least one byte.
    static unsigned char text[1 << 20];
    std::size_t length = size - 1;
    if (length == 0 || length > sizeof text)
        return 0;
    for (std::size_t i = 0; i < length; ++i)
        text[i] = data[i + 1];
    std::FILE* in = fmemopen(text, length, "r");
    // A fresh sink each time: entfilt_run closes its output when it checks it.
    std::FILE* out = std::fopen("/dev/null", "w");
    if (in == nullptr || out == nullptr)
        __builtin_trap();
    if (entfilt_run(in, out, variant) != 0)
        __builtin_trap();
    std::fclose(in);
    return 0;
}
