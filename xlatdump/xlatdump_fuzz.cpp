// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the dump as the contents of a translation file.
// The dump returns its reason for stopping instead of ending the process,
// so every input comes back here.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "xlatdump_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "wb");
    static output out;
    static input in;
    if (size == 0 || sink == nullptr)
        return 0;
    std::FILE* stream = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (stream == nullptr)
        return 0;
    input_start(in, stream, "fuzz.ocp", nullptr);
    output_start(out, sink, "/dev/null");
    dump_file(in, out);
    output_flush(out);
    std::fclose(stream);
    return 0;
}
