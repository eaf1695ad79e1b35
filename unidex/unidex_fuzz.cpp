// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the reader and the merger in-process. The input
// is cut at each "\xff\xfe" into a source file, its index file, the next
// source file, and so on, so that one input can hold several documents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "unidex_internal.h"

namespace
{

std::FILE* open_bytes(std::string_view bytes)
{
    // A zero-sized memory stream is not portable; an empty file reads the same.
    if (bytes.empty())
        return std::fopen("/dev/null", "r");
    return fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static std::FILE* sink = std::fopen("/dev/null", "w");
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    start_run(sink);
    bool have_source = false;
    while (true) {
        std::size_t cut = rest.find("\xff\xfe");
        std::string_view part = rest.substr(0, cut);
        std::FILE* stream = open_bytes(part);
        if (stream != nullptr) {
            if (!have_source)
                scan_title(stream, "fuzz.tex");
            else
                read_index(stream, "fuzz.idx");
            std::fclose(stream);
        }
        have_source = !have_source;
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 2);
    }
    close_ring();
    sort_entries();

    // The sort must leave every key once, in ascending order.
    const entry* previous = nullptr;
    for (const entry* e = ring_head()->next; e != ring_head(); e = e->next) {
        if (previous != nullptr && compare_entries(previous, e) >= 0)
            std::abort();
        previous = e;
    }
    static output index_out;
    output_start(index_out, sink, "fuzz output");
    write_index(index_out, sink);
    output_finish(index_out, unidex_style, sink);
    return 0;
}
