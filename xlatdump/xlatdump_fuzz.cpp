// Feeds arbitrary bytes to the dump as the contents of a translation file.
// The dump returns its reason for stopping instead of ending the process,
// so every input comes back here.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "xlatdump.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    if (size == 0 || sink == nullptr)
        return 0;
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (in == nullptr)
        return 0;
    dump_file(in, sink);
    std::fclose(in);
    return 0;
}
