// Feeds arbitrary bytes to the bounding-box core as its standard input. The
// first byte picks the box kind and one of a few resolutions, so both
// conversions and extreme divisors are exercised.
#include "inkfence.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace
{

constexpr std::array<std::uint32_t, 4> resolutions = {72, 1, 300, 4294967295u};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (size < 2 || sink == nullptr)
        return 0;
    const bool tight = (data[0] & 1) == 0;
    const std::uint32_t resolution = resolutions[(data[0] >> 1) % resolutions.size()];
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb");
    if (in == nullptr)
        return 0;
    // compute_box closes its input.
    compute_box(nullptr, resolution, tight, in, sink, sink);
    return 0;
}
