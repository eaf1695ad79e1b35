// SPDX-License-Identifier: GPL-2.0-or-later
// A tiny program on the shared I/O layer, so that the layer can be tried
// against real devices, closed descriptors and slow or non-blocking pipes:
//   io_probe write TEXT...   writes the texts to standard output
//   io_probe printf TEXT...  the same through stdio
//   io_probe copy            copies standard input to standard output
//   io_probe open FILE       writes "data" into FILE, "trace" to standard
//                            output and "message" to standard error
#include <cstdio>
#include <cstring>

#include "io.h"

namespace
{

constexpr message_style probe_style = {"probe", ": ", "."};
output out;
input in;
unsigned char block[8192];

int probe(int argc, char** argv)
{
    output_start(out, stdout, "standard output");
    if (argc >= 2 && std::strcmp(argv[1], "write") == 0) {
        for (int i = 2; i < argc; ++i)
            output_text(out, argv[i]);
    } else if (argc >= 2 && std::strcmp(argv[1], "printf") == 0) {
        for (int i = 2; i < argc; ++i)
            std::printf("%s", argv[i]);
    } else if (argc >= 2 && std::strcmp(argv[1], "copy") == 0) {
        input_start(in, stdin, "standard input", &out);
        std::size_t got;
        while (!output_failed(out) && (got = input_read(in, block, sizeof block)) > 0)
            output_write(out, block, got);
    } else if (argc == 3 && std::strcmp(argv[1], "open") == 0) {
        std::FILE* file = std::fopen(argv[2], "w");
        if (file == nullptr)
            return 2;
        output_text(out, "trace\n");
        output_flush(out);
        std::fputs("message\n", stderr);
        std::fputs("data", file);
        std::fclose(file);
    } else {
        return 2;
    }
    int written = output_finish(out, probe_style, stderr);
    return input_finish(in, probe_style, stderr) | written;
}

} // namespace

int main(int argc, char** argv)
{
    prepare_standard_descriptors();
    return finish_program(probe(argc, argv), probe_style);
}
