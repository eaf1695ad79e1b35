// SPDX-License-Identifier: GPL-2.0-or-later
#include "pagesift_internal.h"

#include <array>
#include <cstring>
#include <utility>

// Everything lives in fixed static storage: the filter allocates nothing
// while it runs, and each group reuses the store of the one before.

namespace
{

constexpr message_style style = {"", "", "!"};

struct check_info {
    sift_check check;
    const char* message;
    int status;
};

// Indexed by sift_check. Each row names its check as well, so that the
// compiler proves every row sits at its check's index. Two checks share 245.
constexpr std::array<check_info, 15> checks = {{
    {check_ok, "", 0},
    {check_missing_bang, "missing '!'", 255},
    {check_page_too_long, "page number too long", 254},
    {check_blank_after_plus, "missing blank after +", 253},
    {check_blank_after_alpha, "missing blank after alpha", 252},
    {check_backslash, "missing backslash", 251},
    {check_control_code, "missing control code", 250},
    {check_left_brace, "missing left brace", 249},
    {check_right_brace, "missing right brace", 248},
    {check_key_too_long, "key too long", 247},
    {check_entry_too_long, "entry too long", 246},
    {check_too_many_lines, "too many lines in group", 245},
    {check_custom_backslash, "missing custom backlash", 245},
    {check_custom_space, "missing custom space", 244},
    {check_custom_dollar, "missing custom dollarsign", 243},
}};
constexpr bool rows_in_check_order()
{
    for (std::size_t i = 0; i < checks.size(); ++i)
        if (checks[i].check != static_cast<sift_check>(i))
            return false;
    return true;
}
static_assert(rows_in_check_order() && checks.size() == check_custom_dollar + 1);

input in_stream;
output out_buffer;

char page_number[page_number_max];
std::size_t page_len;

// One slot more than a group may hold: the 301st line is examined there,
// leaving the 300 stored records as they were.
ref_entry store[group_max + 1];
std::uint64_t order[group_max];
std::uint64_t radix_spare[group_max];

// The next line, at most line_max bytes with its newline; empty at the
// end of the input or after a read error. More input is waited for only
// when the bytes at hand hold no whole line, so a page is written as soon
// as the line after it arrives.
std::string_view read_line()
{
    return input_line(in_stream, line_max);
}

void write_group(std::size_t line_count)
{
    for (std::size_t i = 0; i < line_count; ++i) {
        const ref_entry& rec = store[order_record(order[i])];
        output_write(out_buffer, rec.text, rec.text_len);
        output_byte(out_buffer, '\n');
    }
    output_text(out_buffer, "\\donewithpage");
    output_write(out_buffer, page_number, page_len);
    output_byte(out_buffer, '\n');
}

// Whatever earlier groups wrote stays written; the group being collected
// is dropped.
int fail(sift_check check, std::string_view line, std::FILE* err)
{
    output_flush(out_buffer);
    write_message(err, pagesift_style, checks[check].message, line);
    return checks[check].status;
}

// Key bytes after folding: "A" to "Z" to lower case, and in the brace
// form "_" to a blank. Bytes from 0x80 up stay as they are.
constexpr std::array<char, 256> make_key_map(bool brace)
{
    std::array<char, 256> map{};
    for (int c = 0; c < 256; ++c) {
        int mapped = c;
        if (c >= 'A' && c <= 'Z')
            mapped = c - 'A' + 'a';
        else if (brace && c == '_')
            mapped = ' ';
        map[static_cast<std::size_t>(c)] = static_cast<char>(static_cast<unsigned char>(mapped));
    }
    return map;
}
constexpr std::array<char, 256> brace_map = make_key_map(true);
constexpr std::array<char, 256> custom_map = make_key_map(false);
static_assert(brace_map['Q'] == 'q' && brace_map['_'] == ' ' && custom_map['_'] == '_');

struct key_scan {
    const char* stop; // the byte that ended the key, or null when the line ran out
    std::size_t len;  // the key's length, every byte counted
};

// Copies key bytes from `from` up to the first `stop` byte or `to`, in one
// pass that also finds the stop. Every key byte is counted, but a key too
// long for the store keeps overwriting its last slot: such a line is
// refused once the checks before the length check have passed.
key_scan copy_key(ref_entry& rec, const char* from, const char* to, char stop,
                  const std::array<char, 256>& map, bool drop_backslash)
{
    std::size_t len = 0;
    for (; from < to; ++from) {
        unsigned char c = static_cast<unsigned char>(*from);
        if (c == static_cast<unsigned char>(stop))
            return {from, len};
        rec.key[len < key_size - 1 ? len : key_size - 1] = map[c];
        if (drop_backslash && c == '\\')
            continue;
        ++len;
    }
    return {nullptr, len};
}

// Least significant byte first over the six key bytes of each entry; each
// pass is stable, so entries with equal heads stay in input order. A byte
// that all entries share needs no pass: on the `make bench` row "pagesift |
// 1,000,000 refs, pages of 1-300" the filter takes 0.068 s, and 0.089 s
// when every pass runs (1.31x; release builds of both alternated 61 times,
// medians of CPU time).
void radix_sort(std::uint64_t* order, std::size_t count)
{
    constexpr std::size_t head_bytes = 6;
    std::uint64_t varying = 0;
    for (std::size_t i = 1; i < count; ++i)
        varying |= order[i] ^ order[0];
    std::uint64_t* from = order;
    std::uint64_t* to = radix_spare;
    for (std::size_t b = 0; b < head_bytes; ++b) {
        const unsigned shift = static_cast<unsigned>(16 + 8 * b);
        if (((varying >> shift) & 0xFF) == 0)
            continue;
        std::array<std::uint16_t, 256> slot{};
        for (std::size_t i = 0; i < count; ++i)
            ++slot[(from[i] >> shift) & 0xFF];
        std::uint16_t sum = 0;
        for (std::uint16_t& start : slot) {
            std::uint16_t n = start;
            start = sum;
            sum = static_cast<std::uint16_t>(sum + n);
        }
        for (std::size_t i = 0; i < count; ++i)
            to[slot[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != order)
        std::memcpy(order, from, count * sizeof *order);
}

// The main loop over groups: the status of the failed check, or 0 once the
// input has ended or a read has failed (the caller tells which).
int sift(std::FILE* err)
{
    std::string_view line = read_line();
    if (line.empty())
        return 0;
    for (;;) {
        if (line[0] != '!')
            return fail(check_missing_bang, line, err);
        std::string_view number(line.data() + 1, line.size() - 1);
        if (number.size() > page_number_max)
            return fail(check_page_too_long, line, err);
        if (!number.empty() && number.back() == '\n')
            number.remove_suffix(1);
        std::memcpy(page_number, number.data(), number.size());
        page_len = number.size();

        std::size_t line_count = 0;
        while (!(line = read_line()).empty() && line[0] == '+') {
            std::uint16_t slot = static_cast<std::uint16_t>(line_count);
            sift_check check = parse_reference(line, store[slot]);
            if (check != check_ok)
                return fail(check, line, err);
            if (line_count == group_max)
                return fail(check_too_many_lines, line, err);
            order[line_count] = order_entry(store[slot], slot);
            ++line_count;
        }
        if (line.empty() && in_stream.error != 0)
            return 0;
        sort_group(order, line_count, store);
        write_group(line_count);
        // Once output is lost there is no point in reading on.
        if (line.empty() || output_failed(out_buffer))
            return 0;
    }
}

} // namespace

const message_style& pagesift_style = style;

// A reference line looks like
//   + alpha \c{Key_Text} rest      brace form: "\", any code byte, "{...}"
//   + "a b" $\KeyName $ rest       custom form: "$\", name, blank, "$"
// The alpha field ends at the first blank outside double quotes.
sift_check parse_reference(std::string_view line, ref_entry& rec)
{
    const std::size_t n = line.size();
    if (n < 2 || line[1] != ' ')
        return check_blank_after_plus;

    std::size_t sep = 2;
    bool quoted = false;
    for (; sep < n; ++sep) {
        char c = line[sep];
        if (c == '"')
            quoted = !quoted;
        else if (c == ' ' && !quoted)
            break;
    }
    if (sep == n)
        return check_blank_after_alpha;

    const char* data = line.data();
    std::size_t key_len;
    std::size_t p = sep + 1;
    if (p < n && line[p] == '$') {
        if (p + 1 >= n || line[p + 1] != '\\')
            return check_custom_backslash;
        p += 2;
        key_scan name = copy_key(rec, data + p, data + n, ' ', custom_map, false);
        if (name.stop == nullptr)
            return check_custom_space;
        if (name.stop + 1 == data + n || name.stop[1] != '$')
            return check_custom_dollar;
        key_len = name.len;
    } else {
        if (p >= n || line[p] != '\\')
            return check_backslash;
        if (p + 1 >= n)
            return check_control_code;
        if (p + 2 >= n || line[p + 2] != '{')
            return check_left_brace;
        p += 3;
        // A backslash escapes nothing: it is dropped, and a "}" after it
        // still closes the key.
        key_scan text = copy_key(rec, data + p, data + n, '}', brace_map, true);
        if (text.stop == nullptr)
            return check_right_brace;
        key_len = text.len;
    }
    if (key_len >= key_size)
        return check_key_too_long;
    if (n >= line_max)
        return check_entry_too_long;
    rec.key_len = static_cast<std::uint8_t>(key_len);
    rec.key[key_len] = '\0';

    // Blanks before the separator that lie inside quotes are dropped; the
    // quotes themselves stay.
    std::size_t end = line[n - 1] == '\n' ? n - 1 : n;
    std::size_t t = 0;
    for (std::size_t i = 2; i < sep; ++i)
        if (line[i] != ' ')
            rec.text[t++] = line[i];
    std::memcpy(rec.text + t, data + sep, end - sep);
    t += end - sep;
    rec.text[t] = '\0';
    rec.text_len = static_cast<std::uint8_t>(t);
    return check_ok;
}

int compare_keys(const ref_entry& a, const ref_entry& b)
{
    std::size_t common = a.key_len < b.key_len ? a.key_len : b.key_len;
    int c = std::memcmp(a.key, b.key, common);
    if (c != 0)
        return c;
    return static_cast<int>(a.key_len) - static_cast<int>(b.key_len);
}

// The group is sorted once it is complete rather than line by line: the
// order that comes out is the one that inserting each line after every
// line with a key not greater would give. The packed key bytes decide
// almost every place; entries alike in them are settled by the whole keys.
// On the `make bench` row "pagesift | 1,000,000 refs, pages of 1-300" the
// filter takes 0.059 s, and 0.137 s when std::stable_sort orders the group
// by compare_keys (2.3x; release builds of both alternated 21 times,
// medians of CPU time).
void sort_group(std::uint64_t* order, std::size_t count, const ref_entry* store)
{
    radix_sort(order, count);
    for (std::size_t i = 1; i < count; ++i) {
        if ((order[i] >> 16) != (order[i - 1] >> 16))
            continue;
        std::uint64_t moving = order[i];
        const ref_entry& rec = store[order_record(moving)];
        std::size_t j = i;
        for (; j > 0 && (order[j - 1] >> 16) == (moving >> 16) &&
               compare_keys(store[order_record(order[j - 1])], rec) > 0;
             --j)
            order[j] = order[j - 1];
        order[j] = moving;
    }
}

int run_pagesift(int, char**, std::FILE* in, std::FILE* out, std::FILE* err)
{
    output_start(out_buffer, out, "standard output");
    input_start(in_stream, in, "standard input", &out_buffer);
    int status = sift(err);
    // A read that failed ends the run as a failed check does, after what
    // earlier groups wrote, with an empty offending line.
    output_flush(out_buffer);
    if (status == 0)
        status = input_finish(in_stream, pagesift_style, err);
    // A failed check keeps its own status even if the output failed too.
    int written = output_finish(out_buffer, pagesift_style, err);
    return status != 0 ? status : written;
}
