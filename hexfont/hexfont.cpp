// SPDX-License-Identifier: GPL-2.0-or-later
#include "hexfont_internal.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>

#include "file_names.h"

// Declared here rather than through the library's debug header, which
// redefines fopen and fclose as macros for everything included after it.
extern "C" std::FILE* kpse_fopen_trace(const char* filename, const char* mode);
extern "C" int kpse_fclose_trace(std::FILE* stream);

namespace
{

constexpr const char* program_name = "hexfont";
constexpr message_style style = {program_name, ": ", ""};
constexpr const char* usage_format = "Usage: %s [-v] pfbfile [pfafile]";

constexpr int segment_marker = 128;
constexpr int text_segment = 1;
constexpr int binary_segment = 2;
constexpr int end_of_file_segment = 3;
constexpr int hex_bytes_per_line = 30;

// Segments are streamed through these two buffers, so memory stays the
// same whatever length a segment declares.
constexpr std::size_t chunk_size = 64 * 1024;
unsigned char input_chunk[chunk_size];
char hex_chunk[chunk_size * 2 + chunk_size / hex_bytes_per_line + 1];

constexpr std::array<std::array<char, 2>, 256> hex_pairs = [] {
    constexpr const char* digits = "0123456789abcdef";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t i = 0; i < pairs.size(); ++i)
        pairs[i] = {digits[i >> 4], digits[i & 15]};
    return pairs;
}();
static_assert(hex_pairs[0xa7][0] == 'a' && hex_pairs[0xa7][1] == '7');

struct hexfont_args {
    bool verbose = false;
    const char* input_name = nullptr;
    const char* output_name = nullptr;
};

// File-level, so the derived output name stays reachable until the exit.
hexfont_args args;
input font_source;
output font_buffer;
output trace_buffer;

// Reads "hexfont [-v] pfbfile [pfafile]" into `parsed`. Returns 0, or 1
// after the message for a bad option letter or a wrong number of names.
int parse_arguments(int argc, char** argv, hexfont_args& parsed, std::FILE* err)
{
    parsed = hexfont_args{};
    int index = 1;
    for (; index < argc && argv[index][0] == '-'; ++index) {
        // A group of letters; a lone '-' is an empty group.
        for (const char* letter = argv[index] + 1; *letter != '\0'; ++letter) {
            if (*letter != 'v')
                return fail(1, err, hexfont_style, "%c invalid option", *letter);
            parsed.verbose = true;
        }
    }
    if (index >= argc) {
        report(err, bare_style, "hexfont (glyphkit) version 1.8");
        return fail(1, err, bare_style, usage_format, program_name);
    }
    parsed.input_name = argv[index];
    int names_after_input = argc - index - 1;
    if (names_after_input == 0)
        parsed.output_name = replace_suffix(parsed.input_name, ".pfa");
    else if (names_after_input == 1)
        parsed.output_name = argv[index + 1];
    else
        return fail(1, err, bare_style, usage_format, program_name);
    return 0;
}

// How converting one segment, or the whole font, came to an end.
enum class outcome { segment_done, end_of_font, not_pfb, unknown_type, cut_short, output_failed };

// Reads the 32-bit little-endian length field. False when the input ends
// inside it: a partial field is never used as a count.
bool read_length(input& in, std::uint32_t* length)
{
    std::uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int byte = input_byte(in);
        if (byte == EOF)
            return false;
        value |= static_cast<std::uint32_t>(byte) << shift;
    }
    *length = value;
    return true;
}

// Every carriage return becomes a line feed on its own, so "\r\n" gives
// two line feeds; nothing is added at the end.
outcome copy_text(input& in, output& font, std::uint32_t length)
{
    std::uint64_t remaining = length;
    while (remaining > 0) {
        std::size_t wanted =
            remaining < chunk_size ? static_cast<std::size_t>(remaining) : chunk_size;
        std::size_t got = input_fill(in, input_chunk, wanted);
        for (std::size_t i = 0; i < got; ++i) {
            if (input_chunk[i] == '\r')
                input_chunk[i] = '\n';
        }
        output_write(font, input_chunk, got);
        if (output_failed(font))
            return outcome::output_failed;
        if (got < wanted)
            return outcome::cut_short;
        remaining -= got;
    }
    return outcome::segment_done;
}

// Two lower-case digits per byte, a line feed after every 30th byte of the
// segment and one more after its last, so a segment whose length is a
// multiple of 30 ends with an empty line.
outcome copy_binary(input& in, output& font, std::uint32_t length)
{
    std::uint64_t remaining = length;
    int column = 0;
    while (remaining > 0) {
        std::size_t wanted =
            remaining < chunk_size ? static_cast<std::size_t>(remaining) : chunk_size;
        std::size_t got = input_fill(in, input_chunk, wanted);
        char* next = hex_chunk;
        // A line at a time, so the inner loop has no line-end test: the
        // hexfont row of `make bench` (64 MiB segment) takes 0.12 s with the
        // plain byte loop and 0.09 s this way (1.33x, output on tmpfs so the
        // file system's write-out does not hide it; six alternated runs of
        // each Release build).
        for (std::size_t i = 0; i < got;) {
            std::size_t line_end = std::min(got, i + (hex_bytes_per_line - column));
            column += static_cast<int>(line_end - i);
            for (; i < line_end; ++i, next += 2)
                std::memcpy(next, hex_pairs[input_chunk[i]].data(), 2);
            if (column == hex_bytes_per_line) {
                *next++ = '\n';
                column = 0;
            }
        }
        output_write(font, hex_chunk, static_cast<std::size_t>(next - hex_chunk));
        if (output_failed(font))
            return outcome::output_failed;
        if (got < wanted)
            return outcome::cut_short;
        remaining -= got;
    }
    output_byte(font, '\n');
    return outcome::segment_done;
}

// Only the end-of-file segment or an error leaves this loop: an input that
// ends inside a segment is reported, never taken as a clean end. `type`
// is the last segment type read.
outcome convert_segments(input& in, output& font, output* trace, int* type)
{
    for (;;) {
        if (input_byte(in) != segment_marker)
            return outcome::not_pfb;
        *type = input_byte(in);
        if (trace != nullptr)
            output_format(*trace, "Type: %d, ", *type);
        if (*type == end_of_file_segment) {
            if (trace != nullptr)
                output_text(*trace, "End of file\n");
            return outcome::end_of_font;
        }
        if (*type != text_segment && *type != binary_segment)
            return outcome::unknown_type;

        std::uint32_t length = 0;
        if (!read_length(in, &length))
            return outcome::cut_short;
        if (trace != nullptr) {
            output_format(*trace,
                          *type == binary_segment ? " binary data, length %d\n"
                                                  : " plain text, length %d\n",
                          static_cast<std::int32_t>(length));
            // Each segment's line is passed on before its data is read, so
            // that a trace which can no longer be written ends the work.
            if (!output_flush(*trace))
                return outcome::output_failed;
        }
        outcome done =
            *type == binary_segment ? copy_binary(in, font, length) : copy_text(in, font, length);
        if (done != outcome::segment_done)
            return done;
    }
}

bool is_same_file(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

constexpr const char* cannot_open = "Can't open %s";
constexpr const char* is_the_input = "Can't write %s: it is the input file";

// Normally the font goes to a new file beside the output, put in place by
// one rename once the conversion has ended: a reader, or a second run,
// sees the old font or the new one, never a mix, and a run that is killed
// or cannot write leaves the old one as it was.
struct replacement {
    char target[PATH_MAX]; // the file the output name leads to; empty: written directly
    char hidden[PATH_MAX]; // the new file's name beside the target, once it has one
    int nameless = -1;     // the new file while it has no name, kept past the traced close
    char nameless_path[32];
};
replacement destination;

// Up to and including the last '/' of `path`, or "./".
void directory_of(const char* path, char (&directory)[PATH_MAX])
{
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr)
        std::strcpy(directory, "./");
    else
        std::snprintf(directory, PATH_MAX, "%.*s", static_cast<int>(slash + 1 - path), path);
}

// Sets the target to the file that `name` leads to: symbolic links are
// followed one at a time, a relative one from the link's own directory,
// so that the file is replaced and the link kept. False for a link of the
// process file system (/dev/stdout leads through one), which leads to an
// open descriptor, and for a name too long to handle: these are written
// directly. A chain longer than the system follows stays a link, for
// stat to refuse.
bool follow_links(const char* name)
{
    char* path = destination.target;
    char link[PATH_MAX];
    char directory[PATH_MAX];
    if (std::snprintf(path, PATH_MAX, "%s", name) >= PATH_MAX)
        return false;
    for (int hop = 0; hop < 40; ++hop) {
        ssize_t length = readlink(path, link, sizeof link - 1);
        if (length <= 0 || static_cast<std::size_t>(length) == sizeof link - 1)
            break;
        link[length] = '\0';
        directory_of(path, directory);
        struct statfs system;
        if (statfs(directory, &system) == 0 && system.f_type == PROC_SUPER_MAGIC)
            return false;
        if (std::snprintf(path, PATH_MAX, "%s%s", link[0] == '/' ? "" : directory, link) >=
            PATH_MAX)
            return false;
    }
    return true;
}

// Hidden, so that what a killed run may leave does not show in a plain
// listing; random, so that two runs on one output do not meet. The name
// is cut so that it stays within the longest name allowed.
bool choose_hidden_name(unsigned attempt)
{
    std::uint32_t bits = 0;
    if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != sizeof bits)
        bits = static_cast<std::uint32_t>(getpid()) * 2654435761u + attempt;
    const char* target = destination.target;
    const char* slash = std::strrchr(target, '/');
    const char* base = slash != nullptr ? slash + 1 : target;
    errno = ENAMETOOLONG;
    return std::snprintf(destination.hidden, PATH_MAX, "%.*s.%.200s.%08x",
                         static_cast<int>(base - target), target, base,
                         static_cast<unsigned>(bits)) < PATH_MAX;
}

// Opens the new file through the traced open. Where the file system
// allows, it has no name until it is complete, so that a killed run
// leaves nothing; elsewhere it is created under a hidden name at once.
// Null, with errno set, when the directory cannot hold it.
std::FILE* open_new_file(const struct stat* old)
{
    char directory[PATH_MAX];
    directory_of(destination.target, directory);
    int fd = open(directory, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    std::FILE* file = nullptr;
    if (fd >= 0) {
        std::snprintf(destination.nameless_path, sizeof destination.nameless_path,
                      "/proc/self/fd/%d", fd);
        file = kpse_fopen_trace(destination.nameless_path, "wb");
        if (file != nullptr)
            destination.nameless = fd;
        else
            close(fd);
    }
    for (unsigned attempt = 0; file == nullptr && attempt < 100; ++attempt) {
        if (!choose_hidden_name(attempt))
            break;
        file = kpse_fopen_trace(destination.hidden, "wbx");
        if (file == nullptr && errno != EEXIST)
            break;
    }
    if (file == nullptr) {
        destination.hidden[0] = '\0';
        return nullptr;
    }
    if (old != nullptr) {
        // The old file's owner where this run may give it, group at least.
        if (fchown(fileno(file), old->st_uid, old->st_gid) != 0 &&
            fchown(fileno(file), static_cast<uid_t>(-1), old->st_gid) != 0) {
            // Neither: the new file keeps this run's owner and group.
        }
        fchmod(fileno(file), old->st_mode & 07777);
    }
    return file;
}

// Opening the output with truncation would empty the input if the output
// name led to it, and a name checked beforehand can be swapped for a link
// to the input before the open. So the output is opened without
// truncation, compared with the input that is already open, and emptied
// only once it is known to be another file. Returns 0 with `*file` set, or
// 1 after the message.
int open_directly(const struct stat& input_status, const char* output_name, std::FILE** file,
                  std::FILE* err)
{
    struct stat output_status;
    *file = kpse_fopen_trace(output_name, "ab");
    if (*file == nullptr)
        return fail(1, err, bare_style, cannot_open, output_name);
    const char* refusal = nullptr;
    if (fstat(fileno(*file), &output_status) != 0)
        refusal = cannot_open;
    else if (is_same_file(input_status, output_status))
        refusal = is_the_input;
    else if (S_ISREG(output_status.st_mode) && ftruncate(fileno(*file), 0) != 0)
        refusal = cannot_open;
    if (refusal == nullptr)
        return 0;
    // Closed untraced: a run refused before converting traces only its opens.
    std::fclose(*file);
    return fail(1, err, bare_style, refusal, output_name);
}

// A new file replaces a regular output, or takes a name not yet used. The
// rest (a device, a FIFO, /dev/stdout) and an output whose directory
// cannot hold a new file are written directly. Either way the output is
// never the input: the replacement never writes into the file it
// replaces, and a direct write checks the file it opened. Returns 0 with
// `*file` set, or 1 after the message.
int open_output(std::FILE* in, const char* input_name, const char* output_name, std::FILE** file,
                std::FILE* err)
{
    struct stat input_status;
    struct stat output_status;
    if (fstat(fileno(in), &input_status) != 0)
        return fail(1, err, bare_style, cannot_open, input_name);
    if (std::strcmp(output_name, input_name) == 0)
        return fail(1, err, bare_style, is_the_input, output_name);
    if (!follow_links(output_name))
        destination.target[0] = '\0';
    const char* target = destination.target;
    bool exists = stat(target, &output_status) == 0;
    if (!exists && errno != ENOENT)
        return fail(1, err, bare_style, cannot_open, output_name);
    if (exists && is_same_file(input_status, output_status))
        return fail(1, err, bare_style, is_the_input, output_name);
    if (target[0] != '\0' && (!exists || S_ISREG(output_status.st_mode))) {
        // A font made read-only stays protected, as when it was opened.
        if (exists && faccessat(AT_FDCWD, target, W_OK, AT_EACCESS) != 0)
            return fail(1, err, bare_style, cannot_open, output_name);
        *file = open_new_file(exists ? &output_status : nullptr);
        if (*file != nullptr)
            return 0;
        if (errno != EACCES && errno != EPERM && errno != EROFS)
            return fail(1, err, bare_style, cannot_open, output_name);
    }
    return open_directly(input_status, output_name, file, err);
}

// The nameless file first gets a hidden name, as no name can be given to
// it over an existing one; then one rename puts it in place.
bool put_in_place()
{
    for (unsigned attempt = 0; destination.nameless >= 0; ++attempt) {
        if (choose_hidden_name(attempt) && linkat(AT_FDCWD, destination.nameless_path, AT_FDCWD,
                                                  destination.hidden, AT_SYMLINK_FOLLOW) == 0)
            break;
        if (errno != EEXIST || attempt == 100) {
            destination.hidden[0] = '\0';
            return false;
        }
    }
    if (rename(destination.hidden, destination.target) != 0)
        return false;
    destination.hidden[0] = '\0';
    return true;
}

// A close can still lose bytes that the system had not yet written, and
// only a font whose every byte was written is put in place: a whole one,
// or one cut short by its input with what was converted before (as its
// message says). A conversion stopped by the trace, or a failed one that
// converted nothing, leaves the output as it was.
int close_output(std::FILE* file, int conversion_status, std::FILE* err)
{
    int status = output_finish(font_buffer, hexfont_style, err);
    struct stat written;
    bool empty = fstat(fileno(file), &written) == 0 && written.st_size == 0;
    errno = 0;
    if (kpse_fclose_trace(file) != 0 && status == 0) {
        font_buffer.error = errno != 0 ? errno : EIO;
        status = output_finish(font_buffer, hexfont_style, err);
    }
    bool wanted = conversion_status == 0 || (!output_failed(trace_buffer) && !empty);
    if (status == 0 && wanted && (destination.nameless >= 0 || destination.hidden[0] != '\0') &&
        !put_in_place()) {
        font_buffer.error = errno;
        status = output_finish(font_buffer, hexfont_style, err);
    }
    if (destination.hidden[0] != '\0')
        unlink(destination.hidden);
    return status;
}

} // namespace

const message_style& hexfont_style = style;

int convert_font(input& in, output& font, output* trace, const char* input_name, std::FILE* err)
{
    int type = 0;
    outcome done = convert_segments(in, font, trace, &type);
    // A read that failed, not the byte it did not give, is what stopped the
    // conversion.
    if (done != outcome::output_failed && input_finish(in, hexfont_style, err) != 0)
        return 1;
    switch (done) {
    case outcome::segment_done:
    case outcome::end_of_font:
        return 0;
    case outcome::not_pfb:
        return fail(1, err, bare_style, "%s: not a pfb file.", input_name);
    case outcome::unknown_type:
        return fail(1, err, bare_style, "Unknown field type: %d", type);
    case outcome::cut_short:
        return fail(1, err, bare_style, "%s: unexpected end of file.", input_name);
    case outcome::output_failed:
        break;
    }
    return 1;
}

// hexfont reads only the files it names.
int run_hexfont(int argc, char** argv, [[maybe_unused]] std::FILE* in, std::FILE* out,
                std::FILE* err)
{
    if (parse_arguments(argc, argv, args, err) != 0)
        return 1;
    std::FILE* font_in = kpse_fopen_trace(args.input_name, "rb");
    if (font_in == nullptr)
        return fail(1, err, bare_style, cannot_open, args.input_name);
    std::FILE* font_out = nullptr;
    if (open_output(font_in, args.input_name, args.output_name, &font_out, err) != 0) {
        // Closed untraced: a run refused before converting traces only its opens.
        std::fclose(font_in);
        return 1;
    }

    input_start(font_source, font_in, args.input_name, nullptr);
    output_start(font_buffer, font_out, args.output_name);
    output_start(trace_buffer, out, "standard output");
    int status = convert_font(font_source, font_buffer, args.verbose ? &trace_buffer : nullptr,
                              args.input_name, err);

    int written = close_output(font_out, status, err);
    kpse_fclose_trace(font_in);
    if (output_finish(trace_buffer, hexfont_style, err) != 0)
        written = 1;
    return status != 0 ? status : written;
}
