// SPDX-License-Identifier: GPL-2.0-or-later
// The run: every document read in argument order, then the ring sorted and
// written out.
#include "unidex_internal.h"

#include "io.h"

namespace
{

constexpr message_style style = {"unidex", ": ", ""};

// Too large for the stack.
output index_out;

} // namespace

const message_style& unidex_style = style;

int run_unidex(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err)
{
    (void)in;
    start_run(err);
    for (int i = 1; i < argc; ++i)
        read_document(argv[i]);
    close_ring();
    sort_entries();
    output_start(index_out, out, "standard output");
    write_index(index_out, err);
    return output_finish(index_out, unidex_style, err);
}
