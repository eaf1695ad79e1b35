// SPDX-License-Identifier: GPL-2.0-or-later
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

constexpr std::array<const char*, 4> resolutions = {"72", "1", "300", "4294967295"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (size < 2 || sink == nullptr)
        return 0;
    const bool loose = (data[0] & 1) != 0;
    const char* resolution = resolutions[(data[0] >> 1) % resolutions.size()];
    char* argv[] = {const_cast<char*>("inkfence"), const_cast<char*>("-r"),
                    const_cast<char*>(resolution), const_cast<char*>("-l"), nullptr};
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb");
    if (in == nullptr)
        return 0;
    run_inkfence(loose ? 4 : 3, argv, in, sink, sink);
    std::fclose(in);
    return 0;
}
