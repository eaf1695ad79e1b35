// SPDX-License-Identifier: GPL-2.0-or-later
#include "entfilt_internal.h"

#include <cstring>
#include <string_view>

// The filter means one byte at a time, but reads in blocks: the copying
// state skips over runs of ordinary bytes. All state lives in this file,
// sized up front, so nothing is allocated while the text streams through.

namespace
{

constexpr message_style built_as = {filter_variants[ENTFILT_VARIANT].name, ": ", ""};

constexpr unsigned char sep = 0x7F;

// "&", "C", the set character, "-" and four hexadecimal digits; the final
// ";" completes the reference and is never held.
constexpr std::size_t max_pending = 9;

enum class state : unsigned char { copying, second_byte, matching };
// What the next byte of a reference must be.
enum class expect : unsigned char { kind, set, hyphen, hex, semicolon };

constexpr std::array<std::string_view, 11> tags = {
    "UTF8", "Bg5", "CNS1", "CNS2", "CNS3", "CNS4", "CNS5", "CNS6", "CNS7", "ZKWX", "ZKWY",
};
constexpr int tag_utf8 = 0;
constexpr int tag_big_five = 1;
constexpr int tag_zkwx = 9;

// Decimal text of every byte value, for the second byte of a two-byte
// character: the digits and their count.
struct decimal {
    std::array<char, 3> digits;
    unsigned char length;
};
constexpr std::array<decimal, 256> make_decimals()
{
    std::array<decimal, 256> table{};
    for (int v = 0; v < 256; ++v) {
        decimal& d = table[static_cast<std::size_t>(v)];
        if (v >= 100)
            d.digits[d.length++] = static_cast<char>('0' + v / 100);
        if (v >= 10)
            d.digits[d.length++] = static_cast<char>('0' + v / 10 % 10);
        d.digits[d.length++] = static_cast<char>('0' + v % 10);
    }
    return table;
}
constexpr std::array<decimal, 256> decimals = make_decimals();
static_assert(decimals[0].length == 1 && decimals[64].length == 2 && decimals[255].length == 3);
static_assert(decimals[164].digits[0] == '1' && decimals[164].digits[2] == '4');

// A byte that ends a run of plain copying: "&" always, lead bytes in the
// two-byte variants.
std::array<bool, 256> stops;
bool only_ampersand_stops;

input in_stream;
output out_buffer;

state current;
expect wanted;
unsigned char pending[max_pending];
std::size_t pending_len;
int tag;
int hex_seen;

bool is_hex_digit(unsigned char b)
{
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

unsigned char upper_hex(unsigned char b)
{
    return b >= 'a' ? static_cast<unsigned char>(b - 'a' + 'A') : b;
}

// The tag a set character selects, or -1 when it selects none.
int set_tag(unsigned char b)
{
    if (b >= '0' && b <= '7')
        return tag_big_five + (b - '0');
    if (b == 'X' || b == 'Y')
        return tag_zkwx + (b - 'X');
    return -1;
}

// The escape of a matched reference: 0x7F "72" 0x7F, the tag, 0x7F 0x7F,
// "0 and two digits, 0x7F, "0 and two digits, 0x7F. One template per tag,
// with the digit places to be filled in.
struct escape_template {
    std::array<unsigned char, 20> bytes;
    std::size_t length;
};
constexpr std::string_view escape_head = "\x7f"
                                         "72\x7f";
constexpr std::string_view escape_tail = "\x7f\x7f\"0..\x7f\"0..\x7f";
constexpr std::array<escape_template, tags.size()> make_escapes()
{
    std::array<escape_template, tags.size()> table{};
    for (std::size_t t = 0; t < tags.size(); ++t) {
        escape_template& e = table[t];
        for (std::string_view part : {escape_head, tags[t], escape_tail})
            for (char c : part)
                e.bytes[e.length++] = static_cast<unsigned char>(c);
    }
    return table;
}
constexpr std::array<escape_template, tags.size()> escapes = make_escapes();
static_assert(escapes[tag_utf8].length == 20 && escapes[tag_big_five].length == 19);

void write_escape(const unsigned char* digits)
{
    escape_template e = escapes[static_cast<std::size_t>(tag)];
    e.bytes[e.length - 8] = upper_hex(digits[0]);
    e.bytes[e.length - 7] = upper_hex(digits[1]);
    e.bytes[e.length - 3] = upper_hex(digits[2]);
    e.bytes[e.length - 2] = upper_hex(digits[3]);
    output_write(out_buffer, e.bytes.data(), e.length);
}

// Offers the next byte to the reference being matched. Returns false when
// the byte does not belong there; it is then left for the copying state.
bool match_byte(unsigned char b)
{
    switch (wanted) {
    case expect::kind:
        if (b == 'U') {
            tag = tag_utf8;
            wanted = expect::hyphen;
        } else if (b == 'C') {
            wanted = expect::set;
        } else {
            return false;
        }
        break;
    case expect::set:
        tag = set_tag(b);
        if (tag < 0)
            return false;
        wanted = expect::hyphen;
        break;
    case expect::hyphen:
        if (b != '-')
            return false;
        wanted = expect::hex;
        hex_seen = 0;
        break;
    case expect::hex:
        if (!is_hex_digit(b))
            return false;
        if (++hex_seen == 4)
            wanted = expect::semicolon;
        break;
    case expect::semicolon:
        if (b != ';')
            return false;
        write_escape(pending + pending_len - 4);
        current = state::copying;
        return true;
    }
    pending[pending_len++] = b;
    return true;
}

// A byte that stopped the copying run: "&" or a lead byte.
void start_special(unsigned char b)
{
    if (b == '&') {
        pending[0] = b;
        pending_len = 1;
        wanted = expect::kind;
        current = state::matching;
        return;
    }
    output_byte(out_buffer, sep);
    output_byte(out_buffer, b);
    output_byte(out_buffer, sep);
    current = state::second_byte;
}

// The first byte from p[i] on that ends a copying run, or n. When "&" is
// the only byte that stops a run, memchr finds it many bytes at a time; in
// two-byte text the stops are too close together for that to pay. On the
// `make bench` row "entfilt | 200 MB ASCII, scattered references" the
// filter takes 0.20 s, and 0.30 s with the byte loop below for every
// variant (1.48x; release builds of both alternated 21 times, medians of
// CPU time).
std::size_t next_stop(const unsigned char* p, std::size_t i, std::size_t n)
{
    if (only_ampersand_stops) {
        const void* hit = std::memchr(p + i, '&', n - i);
        return hit == nullptr
                   ? n
                   : static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - p);
    }
    while (i < n && !stops[p[i]])
        ++i;
    return i;
}

void filter_block(const unsigned char* p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        switch (current) {
        case state::copying: {
            std::size_t start = i;
            i = next_stop(p, i, n);
            // An "&" whose next byte is neither "U" nor "C" fails at once
            // and stays in the run; the next byte is then looked at as any.
            // On the `make bench` row "entfilt | 200 MB ASCII, scattered
            // references" the filter takes 0.20 s, and 0.25 s when every
            // "&" goes through match_byte (1.26x; release builds of both
            // alternated 31 times, medians of CPU time).
            while (i + 1 < n && p[i] == '&' && p[i + 1] != 'U' && p[i + 1] != 'C')
                i = next_stop(p, i + 1, n);
            if (i != start)
                output_write(out_buffer, p + start, i - start);
            if (i == n)
                break;
            start_special(p[i++]);
            break;
        }
        case state::second_byte: {
            const decimal& d = decimals[p[i++]];
            for (unsigned char k = 0; k < d.length; ++k)
                output_byte(out_buffer, static_cast<unsigned char>(d.digits[k]));
            output_byte(out_buffer, sep);
            current = state::copying;
            break;
        }
        case state::matching:
            if (match_byte(p[i])) {
                ++i;
            } else {
                // Given back as read; the failing byte is looked at
                // afresh, so it may start a reference of its own.
                output_write(out_buffer, pending, pending_len);
                current = state::copying;
            }
            break;
        }
    }
}

} // namespace

const message_style& entfilt_style = built_as;

int filter_entities(const filter_variant& variant, std::FILE* in, std::FILE* out, std::FILE* err)
{
    stops = variant.lead;
    stops['&'] = true;
    only_ampersand_stops = true;
    for (std::size_t b = 0; b < stops.size(); ++b)
        if (stops[b] && b != '&')
            only_ampersand_stops = false;
    current = state::copying;
    pending_len = 0;
    output_start(out_buffer, out, "standard output");
    // What a block gives goes on before the next read that may wait, so
    // the filter keeps pace with input that comes piece by piece.
    input_start(in_stream, in, "standard input", &out_buffer);

    output_format(out_buffer, "\\def\\CNSpreproc{%s}", variant.version);
    const unsigned char* block;
    std::size_t got;
    while (!output_failed(out_buffer) && (got = input_block(in_stream, &block)) > 0)
        filter_block(block, got);
    // After a read error a reference still being matched may yet have
    // completed: its characters are not written back.
    if (current == state::matching && in_stream.error == 0)
        output_write(out_buffer, pending, pending_len);
    const message_style style = {variant.name, ": ", ""};
    int written = output_finish(out_buffer, style, err);
    return input_finish(in_stream, style, err) | written;
}

int run_entfilt(int, char**, std::FILE* in, std::FILE* out, std::FILE* err)
{
    return filter_entities(filter_variants[ENTFILT_VARIANT], in, out, err);
}
