// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the mode parser as MODE, and a NUL-free copy of
// them through the whole program as MODE against a fixed file, with all
// output thrown away.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "modecalc_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view mode(reinterpret_cast<const char*>(data), size);
    mode_masks masks;
    if (parse_mode(mode, &masks) == mode_error::none) {
        // Every mask stays within the twelve permission bits.
        if ((masks.add_mask | masks.remove_mask) & ~07777u)
            std::abort();
        if (apply_mode(0100644, masks) & ~07777u)
            std::abort();
    }

    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (sink == nullptr)
        return 0;
    // argv strings end at their first NUL, as they do on a real command line.
    char* arg = static_cast<char*>(std::malloc(size + 1));
    if (arg == nullptr)
        return 0;
    std::memcpy(arg, data, size);
    arg[size] = '\0';
    char name[] = "modecalc";
    char file[] = "/dev/null";
    char* argv[] = {name, arg, file, nullptr};
    run_modecalc(3, argv, nullptr, sink, sink);
    std::free(arg);
    return 0;
}
