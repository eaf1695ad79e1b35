// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the filter as its standard input, then takes
// the reference lines among them as one group and holds the filter's sort
// against a plain stable sort: a difference is a finding, like a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "pagesift_internal.h"
#include "pagesift_model.h"

namespace
{

ref_entry group[group_max];

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    if (size == 0)
        return 0; // fmemopen refuses an empty buffer
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
    if (in == nullptr)
        return 0;
    run_pagesift(0, nullptr, in, sink, sink);
    std::fclose(in);

    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::size_t count = 0;
    while (!text.empty() && count < group_max) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end == text.npos ? text.size() : end + 1);
        text.remove_prefix(line.size());
        if (line[0] == '+' && line.size() < line_max &&
            parse_reference(line, group[count]) == check_ok)
            ++count;
    }
    if (sorted_order(group, count) != model_order(group, count))
        __builtin_trap();
    return 0;
}
