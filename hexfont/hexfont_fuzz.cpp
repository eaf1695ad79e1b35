// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the converter as a PFB file, with the segment
// trace on, and throws away the output.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hexfont_internal.h"

namespace
{

input in;
output font;
output trace;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    std::FILE* file = std::tmpfile();
    if (file == nullptr || sink == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::rewind(file);
    input_start(in, file, "fuzz.pfb", nullptr);
    output_start(font, sink, "/dev/null");
    output_start(trace, sink, "standard output");
    convert_font(in, font, &trace, "fuzz.pfb", sink);
    output_flush(font);
    output_flush(trace);
    std::fclose(file);
    return 0;
}
