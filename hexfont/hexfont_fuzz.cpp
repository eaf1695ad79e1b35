// Feeds arbitrary bytes to the converter as a PFB file, with the segment
// trace on, and throws away the output.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hexfont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    std::FILE* in = std::tmpfile();
    if (in == nullptr || sink == nullptr)
        return 0;
    std::fwrite(data, 1, size, in);
    std::rewind(in);
    convert_font(in, sink, sink, "fuzz.pfb");
    std::clearerr(sink);
    std::fclose(in);
    return 0;
}
