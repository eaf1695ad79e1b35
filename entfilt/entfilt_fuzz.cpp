// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes through the filter in-process and holds the output
// against the byte-at-a-time model: a difference is a finding, like a
// crash. The first byte picks the variant, so one corpus covers all three
// programs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "entfilt_internal.h"
#include "entfilt_model.h"
#include "streams.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const filter_variant& variant = filter_variants[data[0] % filter_variants.size()];
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    input_bytes in(text);
    captured_output out;
    if (in.stream() == nullptr || out.stream() == nullptr)
        __builtin_trap();
    if (filter_entities(variant, in.stream(), out.stream(), stderr) != 0)
        __builtin_trap();
    if (out.text() != filter_by_rules(text, variant))
        __builtin_trap();
    return 0;
}
