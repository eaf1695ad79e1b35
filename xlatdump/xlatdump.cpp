// SPDX-License-Identifier: GPL-2.0-or-later
#include "xlatdump_internal.h"

#include <array>
#include <cinttypes>
#include <cstring>

#include <kpathsea/kpathsea.h>

namespace
{

message_style style = {"xlatdump", ": fatal: ", "."};

std::int64_t word_count = 0;
// Counts are stored only for the 99 tables and 99 states the format
// allows; the arrays keep the room for one more.
std::array<std::int32_t, 100> table_length;
std::array<std::int32_t, 100> state_length;

static_assert(kpse_ocp_format == 19, "compiled translation-process files are format 19");

// Each name already padded to the full field width.
constexpr std::array<std::string_view, 37> opcode_names = {
    "                   ", "QLX_RIGHT_OUTPUT   ", "QLX_RIGHT_NUM      ", "QLX_RIGHT_CHAR     ",
    "QLX_RIGHT_LCHAR    ", "QLX_RIGHT_SOME     ", "QLX_PBACK_OUTPUT   ", "QLX_PBACK_NUM      ",
    "QLX_PBACK_CHAR     ", "QLX_PBACK_LCHAR    ", "QLX_PBACK_SOME     ", "QLX_ADD            ",
    "QLX_SUB            ", "QLX_MULT           ", "QLX_DIV            ", "QLX_MOD            ",
    "QLX_LOOKUP         ", "QLX_PUSH_NUM       ", "QLX_PUSH_CHAR      ", "QLX_PUSH_LCHAR     ",
    "QLX_STATE_CHANGE   ", "QLX_STATE_PUSH     ", "QLX_STATE_POP      ", "QLX_LEFT_START     ",
    "QLX_LEFT_RETURN    ", "QLX_LEFT_BACKUP    ", "QLX_GOTO           ", "QLX_GOTO_NE        ",
    "QLX_GOTO_EQ        ", "QLX_GOTO_LT        ", "QLX_GOTO_LE        ", "QLX_GOTO_GT        ",
    "QLX_GOTO_GE        ", "QLX_GOTO_NO_ADVANCE", "QLX_GOTO_BEG       ", "QLX_GOTO_END       ",
    "QLX_STOP           ",
};

constexpr bool all_names_fill_the_field()
{
    for (std::string_view name : opcode_names)
        if (name.size() != opcode_name_width)
            return false;
    return true;
}
static_assert(all_names_fill_the_field());

// "unknown opcode 37" to "unknown opcode 127", padded like the known names.
// No higher opcode gets this far: read_word refuses a first octet above 127.
constexpr std::size_t unknown_count = 128 - opcode_names.size();
constexpr std::array<std::array<char, opcode_name_width>, unknown_count> make_unknown_names()
{
    std::array<std::array<char, opcode_name_width>, unknown_count> names{};
    constexpr std::string_view stem = "unknown opcode ";
    for (std::size_t i = 0; i < unknown_count; ++i) {
        std::array<char, opcode_name_width>& name = names[i];
        name.fill(' ');
        std::size_t n = 0;
        for (char c : stem)
            name[n++] = c;
        unsigned opcode = static_cast<unsigned>(opcode_names.size() + i);
        if (opcode >= 100)
            name[n++] = static_cast<char>('0' + opcode / 100);
        name[n++] = static_cast<char>('0' + opcode / 10 % 10);
        name[n++] = static_cast<char>('0' + opcode % 10);
    }
    return names;
}
constexpr std::array<std::array<char, opcode_name_width>, unknown_count> unknown_names =
    make_unknown_names();

} // namespace

const message_style& xlatdump_style = style;

std::int64_t words_read()
{
    return word_count;
}

std::string_view opcode_name(unsigned opcode)
{
    if (opcode < opcode_names.size())
        return opcode_names[opcode];
    if (opcode < 128)
        return std::string_view(unknown_names[opcode - opcode_names.size()].data(),
                                opcode_name_width);
    return {};
}

const char* read_word(input& in, std::uint32_t* word)
{
    ++word_count;
    int first = input_byte(in);
    if (first == EOF)
        return "Unexpected end of file";
    if (first > 127)
        return "First octet > 127";
    std::uint32_t value = static_cast<std::uint32_t>(first);
    for (int i = 0; i < 3; ++i) {
        int c = input_byte(in);
        if (c == EOF)
            return "Unexpected end of file";
        value = value << 8 | static_cast<std::uint32_t>(c);
    }
    *word = value;
    return nullptr;
}

namespace
{

output out_buffer;
input in_stream;

constexpr std::array<const char*, 7> header_formats = {
    "ctp_length     : %3x(%3d)\n",   "ctp_input      : %3x(%3d)\n", "ctp_output     : %3x(%3d)\n",
    "ctp_no_tables  : %3x(%3d)\n",   "ctp_room_tables: %3x(%3d)\n", "ctp_no_states  : %3x(%3d)\n",
    "ctp_room_states: %3x(%3d)\n\n",
};

// Tables and states are listed alike: their counts, an empty line, then
// one line per word. Only the words of states are instructions.
struct listing {
    const char* kind;
    const char* count_format;
    bool instructions;
};

constexpr listing tables = {"Table ", "Table %2x(%2d): %3x(%3d)entries\n", false};
constexpr listing states = {"State ", "State %2x(%2d): %3x(%3d) entries\n", true};

// The per-word lines are built by hand: with millions of words in a file,
// parsing printf formats costs more than all the rest of the work. Each
// helper writes exactly what the printf conversion in its comment would.
// On the `make bench` row "xlatdump | dump of 10,000,000 words" the dump
// takes 0.33 s, and 3.65 s with each line written by output_format and
// those conversions (11x; release builds of both alternated 9 times,
// medians of CPU time).

constexpr std::size_t line_max = 128; // the longest per-word line is under 100 bytes

// "%<width>x"
char* put_hex(char* p, std::uint32_t value, int width)
{
    char digits[8];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        *p++ = ' ';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

// "%<width>d" of a value that is never negative
char* put_dec(char* p, std::uint32_t value, int width)
{
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = n; i < width; ++i)
        *p++ = ' ';
    while (n > 0)
        *p++ = digits[--n];
    return p;
}

char* put_text(char* p, std::string_view text)
{
    std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

// "<kind>%2x(%2d), entry ": the part of a per-word line that stays the
// same for a whole table or state.
std::size_t line_head(char* line, std::string_view kind, std::int32_t index)
{
    char* p = put_text(line, kind);
    p = put_hex(p, static_cast<std::uint32_t>(index), 2);
    *p++ = '(';
    p = put_dec(p, static_cast<std::uint32_t>(index), 2);
    p = put_text(p, "), entry ");
    return static_cast<std::size_t>(p - line);
}

// After the head, a table entry: "%3x(%3d): %2x(%3d)\n"; an instruction:
// "%3x(%3d): %s %2x(%3d,`%c')\n" when the argument is printable, else
// "%3x(%3d): %s %2x(%3d)\n".
void print_word(output& out, char* line, std::size_t head, std::int32_t index, std::uint32_t word,
                bool instruction)
{
    char* p = put_hex(line + head, static_cast<std::uint32_t>(index), 3);
    *p++ = '(';
    p = put_dec(p, static_cast<std::uint32_t>(index), 3);
    p = put_text(p, "): ");
    std::uint32_t value = word;
    if (instruction) {
        p = put_text(p, opcode_name(word >> 24));
        *p++ = ' ';
        value = word & 0xffffff;
    }
    p = put_hex(p, value, 2);
    *p++ = '(';
    p = put_dec(p, value, 3);
    if (instruction && value >= 32 && value <= 126) {
        *p++ = ',';
        *p++ = '`';
        *p++ = static_cast<char>(value);
        *p++ = '\'';
    }
    *p++ = ')';
    *p++ = '\n';
    output_write(out, line, static_cast<std::size_t>(p - line));
}

// Reads and prints the `count` lengths into `lengths`, then every word
// they announce. Stops early once output is lost.
const char* dump_listing(input& in, output& out, const listing& what, std::int32_t count,
                         std::array<std::int32_t, 100>& lengths)
{
    for (std::int32_t i = 0; i < count && !output_failed(out); ++i) {
        std::uint32_t length;
        if (const char* reason = read_word(in, &length))
            return reason;
        lengths[i] = static_cast<std::int32_t>(length);
        output_format(out, what.count_format, static_cast<unsigned>(i), i, length, lengths[i]);
    }
    output_byte(out, '\n');
    std::array<char, line_max> line;
    for (std::int32_t i = 0; i < count; ++i) {
        std::size_t head = line_head(line.data(), what.kind, i);
        for (std::int32_t j = 0; j < lengths[i] && !output_failed(out); ++j) {
            std::uint32_t word;
            if (const char* reason = read_word(in, &word))
                return reason;
            print_word(out, line.data(), head, j, word, what.instructions);
        }
    }
    return nullptr;
}

} // namespace

const char* dump_file(input& in, output& out)
{
    word_count = 0;
    std::array<std::uint32_t, 7> header{};
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (const char* reason = read_word(in, &header[i]))
            return reason;
        std::uint32_t w = header[i];
        output_format(out, header_formats[i], w, static_cast<std::int32_t>(w));
        if (i == 0) {
            // Words never exceed 2^31 - 1, so this cannot overflow; below 7
            // it goes negative and prints as two's complement.
            std::int32_t real_length = static_cast<std::int32_t>(w) - 7;
            output_format(out, "real_ctp_length: %3x(%3d)\n",
                          static_cast<std::uint32_t>(real_length), real_length);
        }
    }
    std::int32_t no_tables = static_cast<std::int32_t>(header[3]);
    std::int32_t no_states = static_cast<std::int32_t>(header[5]);
    if (no_tables > max_tables)
        return "Too many tables";
    if (no_states > max_states)
        return "Too many states";

    if (no_tables != 0) {
        if (const char* reason = dump_listing(in, out, tables, no_tables, table_length))
            return reason;
        output_byte(out, '\n');
    }
    if (no_states != 0) {
        if (const char* reason = dump_listing(in, out, states, no_states, state_length))
            return reason;
    }

    output_format(out, "\nfile length should be: %3x(%3d)\n", header[0],
                  static_cast<std::int32_t>(header[0]));
    output_format(out, "number words read    : %3" PRIx64 "(%3" PRId64 ")\n",
                  static_cast<std::uint64_t>(word_count), word_count);
    return nullptr;
}

int run_xlatdump(int argc, char** argv, std::FILE*, std::FILE* out, std::FILE* err)
{
    output_start(out_buffer, out, "standard output");
    // The library locates the running program from its first word; when a
    // caller passes none, the kernel's link to the executable does as well.
    const char* invocation = argc > 0 && argv[0] != nullptr ? argv[0] : "/proc/self/exe";
    kpse_set_program_name(invocation, "xlatdump");
    if (kpse_def->program_name != nullptr)
        style.name = kpse_def->program_name;
    if (argc < 2)
        return fail(1, err, xlatdump_style, "No file given");
    if (argc > 2)
        return fail(1, err, xlatdump_style, "Too many arguments");

    const char* found = kpse_find_file(argv[1], kpse_ocp_format, true);
    if (found == nullptr)
        return fail(1, err, xlatdump_style, "%s not found", argv[1]);
    // xfopen ends the program with the library's own message when the open
    // fails, so the stream is always usable here.
    input_start(in_stream, xfopen(found, "rb"), found, nullptr);
    if (const char* reason = dump_file(in_stream, out_buffer)) {
        // What was printed up to there goes out before the reason the run
        // cannot go on, and a lost output is not reported on top of it. A
        // read that failed is named as such, not as the end it looked like.
        output_flush(out_buffer);
        if (in_stream.error != 0)
            return input_finish(in_stream, xlatdump_style, err);
        return fail(1, err, xlatdump_style, "%s", reason);
    }
    return output_finish(out_buffer, xlatdump_style, err);
}
