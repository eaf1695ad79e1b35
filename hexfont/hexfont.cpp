#include "hexfont.h"

#include <sys/stat.h>

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "diagnostics.h"
#include "file_names.h"
#include "output_check.h"

// Declared here rather than through the library's debug header, which
// redefines fopen and fclose as macros for everything included after it.
extern "C" std::FILE* kpse_fopen_trace(const char* filename, const char* mode);
extern "C" int kpse_fclose_trace(std::FILE* stream);

static constexpr const char* program_name = "hexfont";
static constexpr const char* usage_format = "Usage: %s [-v] pfbfile [pfafile]\n";

static constexpr int segment_marker = 128;
static constexpr int text_segment = 1;
static constexpr int binary_segment = 2;
static constexpr int end_of_file_segment = 3;
static constexpr int hex_bytes_per_line = 30;

// Segments are streamed through these two buffers, so memory stays the
// same whatever length a segment declares.
static constexpr std::size_t chunk_size = 64 * 1024;
static unsigned char input_chunk[chunk_size];
static char output_chunk[chunk_size * 2 + chunk_size / hex_bytes_per_line + 1];

static constexpr std::array<std::array<char, 2>, 256> hex_pairs = [] {
    constexpr const char* digits = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {digits[i >> 4], digits[i & 15]};
    return pairs;
}();
static_assert(hex_pairs[0xa7][0] == 'a' && hex_pairs[0xa7][1] == '7');

hexfont_args parse_arguments(int argc, char** argv)
{
    hexfont_args args;
    int index = 1;
    for (; index < argc && argv[index][0] == '-'; ++index) {
        // A group of letters; a lone '-' is an empty group.
        for (const char* letter = argv[index] + 1; *letter != '\0'; ++letter) {
            if (*letter != 'v')
                exit_with_message("%s: %c invalid option\n", program_name, *letter);
            args.verbose = true;
        }
    }
    if (index >= argc) {
        print_notice("hexfont (glyphkit) version 1.8\n");
        exit_with_message(usage_format, program_name);
    }
    args.input_name = argv[index];
    int names_after_input = argc - index - 1;
    if (names_after_input == 0)
        args.output_name = replace_suffix(args.input_name, ".pfa");
    else if (names_after_input == 1)
        args.output_name = argv[index + 1];
    else
        exit_with_message(usage_format, program_name);
    return args;
}

enum class segment_result { complete, cut_short, output_failed };

static int fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

static int fail(const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    return 1;
}

// Reads the 32-bit little-endian length field. False when the input ends
// inside it: a partial field is never used as a count.
static bool read_length(std::FILE* in, std::uint32_t* length)
{
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int byte = std::getc(in);
        if (byte == EOF)
            return false;
        value |= static_cast<std::uint32_t>(byte) << shift;
    }
    *length = value;
    return true;
}

// Every carriage return becomes a line feed on its own, so "\r\n" gives
// two line feeds; nothing is added at the end.
static segment_result copy_text(std::FILE* in, std::FILE* out, std::uint32_t length)
{
    std::uint64_t remaining = length;
    while (remaining > 0) {
        std::size_t wanted =
            remaining < chunk_size ? static_cast<std::size_t>(remaining) : chunk_size;
        std::size_t got = std::fread(input_chunk, 1, wanted, in);
        for (std::size_t i = 0; i < got; ++i) {
            if (input_chunk[i] == '\r')
                input_chunk[i] = '\n';
        }
        std::fwrite(input_chunk, 1, got, out);
        if (std::ferror(out))
            return segment_result::output_failed;
        if (got < wanted)
            return segment_result::cut_short;
        remaining -= got;
    }
    return segment_result::complete;
}

// Two lower-case digits per byte, a line feed after every 30th byte of the
// segment and one more after its last, so a segment whose length is a
// multiple of 30 ends with an empty line.
static segment_result copy_binary(std::FILE* in, std::FILE* out, std::uint32_t length)
{
    std::uint64_t remaining = length;
    int column = 0;
    while (remaining > 0) {
        std::size_t wanted =
            remaining < chunk_size ? static_cast<std::size_t>(remaining) : chunk_size;
        std::size_t got = std::fread(input_chunk, 1, wanted, in);
        char* next = output_chunk;
        for (std::size_t i = 0; i < got; ++i) {
            const std::array<char, 2>& pair = hex_pairs[input_chunk[i]];
            next[0] = pair[0];
            next[1] = pair[1];
            next += 2;
            if (++column == hex_bytes_per_line) {
                *next++ = '\n';
                column = 0;
            }
        }
        std::fwrite(output_chunk, 1, static_cast<std::size_t>(next - output_chunk), out);
        if (std::ferror(out))
            return segment_result::output_failed;
        if (got < wanted)
            return segment_result::cut_short;
        remaining -= got;
    }
    std::putc('\n', out);
    return std::ferror(out) ? segment_result::output_failed : segment_result::complete;
}

int convert_font(std::FILE* in, std::FILE* out, std::FILE* trace, const char* input_name)
{
    // Only the end-of-file segment or an error leaves this loop: an input
    // that ends inside a segment is reported, never taken as a clean end.
    for (;;) {
        if (std::getc(in) != segment_marker)
            return fail("%s: not a pfb file.\n", input_name);
        int type = std::getc(in);
        if (trace != nullptr)
            std::fprintf(trace, "Type: %d, ", type);
        if (type == end_of_file_segment) {
            if (trace != nullptr)
                std::fputs("End of file\n", trace);
            return 0;
        }
        if (type != text_segment && type != binary_segment)
            return fail("Unknown field type: %d\n", type);

        std::uint32_t length = 0;
        if (!read_length(in, &length))
            return fail("%s: unexpected end of file.\n", input_name);
        if (trace != nullptr)
            std::fprintf(trace,
                         type == binary_segment ? " binary data, length %d\n"
                                                : " plain text, length %d\n",
                         static_cast<std::int32_t>(length));
        segment_result result =
            type == binary_segment ? copy_binary(in, out, length) : copy_text(in, out, length);
        if (result == segment_result::cut_short)
            return fail("%s: unexpected end of file.\n", input_name);
        if (result == segment_result::output_failed)
            return 1;
    }
}

// Opening the output for writing would empty the input before it is read,
// so an output that names the input file, under the same name or through
// another path or link, is refused before it is opened.
static bool is_same_file(std::FILE* in, const char* input_name, const char* output_name)
{
    if (output_name == input_name || std::strcmp(output_name, input_name) == 0)
        return true;
    struct stat input_status;
    struct stat output_status;
    if (fstat(fileno(in), &input_status) != 0 || stat(output_name, &output_status) != 0)
        return false;
    return input_status.st_dev == output_status.st_dev &&
           input_status.st_ino == output_status.st_ino;
}

int run_hexfont(const hexfont_args& args)
{
    std::FILE* in = kpse_fopen_trace(args.input_name, "rb");
    if (in == nullptr)
        exit_with_message("Can't open %s\n", args.input_name);
    if (is_same_file(in, args.input_name, args.output_name))
        exit_with_message("Can't write %s: it is the input file\n", args.output_name);
    std::FILE* out = kpse_fopen_trace(args.output_name, "wb");
    if (out == nullptr)
        exit_with_message("Can't open %s\n", args.output_name);

    int status = convert_font(in, out, args.verbose ? stdout : nullptr, args.input_name);
    // The output goes through the suite's output check, which closes it;
    // with the library's debugging off its traced close is a plain fclose.
    if (finish_output(out, args.output_name, "hexfont: ", "") != 0)
        status = 1;
    kpse_fclose_trace(in);
    if (finish_output(stdout, "standard output", "hexfont: ", "") != 0)
        status = 1;
    return status;
}
