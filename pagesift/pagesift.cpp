#include "pagesift.h"

#include <array>
#include <cstring>
#include <utility>

// Everything lives in fixed static storage: the filter allocates nothing
// while it runs, and each group reuses the store of the one before.

namespace
{

struct check_info {
    const char* message;
    int status;
};

// Indexed by sift_check. Two checks share 245.
constexpr std::array<check_info, 15> checks = {{
    {"", 0},
    {"missing '!'", 255},
    {"page number too long", 254},
    {"missing blank after +", 253},
    {"missing blank after alpha", 252},
    {"missing backslash", 251},
    {"missing control code", 250},
    {"missing left brace", 249},
    {"missing right brace", 248},
    {"key too long", 247},
    {"entry too long", 246},
    {"too many lines in group", 245},
    {"missing custom backlash", 245},
    {"missing custom space", 244},
    {"missing custom dollarsign", 243},
}};
static_assert(checks.size() == check_custom_dollar + 1);

// Input is read in large blocks and cut into lines here rather than with
// fgets, so that a line's true length is known even when it holds NUL
// bytes, and so that a line is examined where it was read, uncopied.
constexpr std::size_t in_buf_size = 1 << 16;
static_assert(in_buf_size > line_max);
char in_buf[in_buf_size];
std::size_t in_pos;
std::size_t in_end;
bool in_done;

constexpr std::size_t out_buf_size = 1 << 16;
char out_buf[out_buf_size];
std::size_t out_len;

char page_number[page_number_max + 1];
std::size_t page_len;

// One slot more than a group may hold: the 301st line is examined there,
// leaving the 300 stored records as they were.
ref_entry store[group_max + 1];
std::uint64_t order[group_max];

// Gives the next line, at most line_max bytes with its newline, in
// `line`; it stays valid until the next call. False at the end of input;
// a read error counts as the end.
bool read_line(std::FILE* in, std::string_view& line)
{
    if (in_end - in_pos < line_max && !in_done) {
        std::size_t rest = in_end - in_pos;
        std::memmove(in_buf, in_buf + in_pos, rest);
        in_pos = 0;
        in_end = rest;
        std::size_t want = in_buf_size - in_end;
        std::size_t got = std::fread(in_buf + in_end, 1, want, in);
        in_end += got;
        if (got < want)
            in_done = true;
    }
    std::size_t avail = in_end - in_pos;
    if (avail == 0)
        return false;
    const char* start = in_buf + in_pos;
    std::size_t span = avail < line_max ? avail : line_max;
    const void* newline = std::memchr(start, '\n', span);
    std::size_t len = newline != nullptr
                          ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1
                          : span;
    in_pos += len;
    line = std::string_view(start, len);
    return true;
}

void flush_out(std::FILE* out)
{
    if (out_len > 0)
        std::fwrite(out_buf, 1, out_len, out);
    out_len = 0;
}

void put_bytes(std::FILE* out, const char* bytes, std::size_t n)
{
    if (out_len + n > out_buf_size)
        flush_out(out);
    std::memcpy(out_buf + out_len, bytes, n);
    out_len += n;
}

// Each text is copied as its whole fixed-size block, which the compiler
// turns into a few wide moves; only its own bytes are counted.
void write_group(std::FILE* out, std::size_t line_count)
{
    for (std::size_t i = 0; i < line_count; ++i) {
        const ref_entry& rec = store[order_record(order[i])];
        if (out_len + text_size > out_buf_size)
            flush_out(out);
        std::memcpy(out_buf + out_len, rec.text, text_size);
        out_buf[out_len + rec.text_len] = '\n';
        out_len += rec.text_len + 1u;
    }
    put_bytes(out, "\\donewithpage", 13);
    put_bytes(out, page_number, page_len);
    put_bytes(out, "\n", 1);
}

// Whatever earlier groups wrote stays written; the group being collected
// is dropped.
int fail(sift_check check, std::string_view line, std::FILE* out, std::FILE* err)
{
    flush_out(out);
    std::fputs(checks[check].message, err);
    std::fputs("!\n", err);
    std::fwrite(line.data(), 1, line.size(), err);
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
// refused once the checks before the length check have passed. The first
// eight key bytes are gathered into key_head on the way, while they are
// still in registers.
key_scan copy_key(ref_entry& rec, const char* from, const char* to, char stop,
                  const std::array<char, 256>& map, bool drop_backslash)
{
    std::size_t len = 0;
    std::uint64_t head = 0;
    for (; from < to; ++from) {
        unsigned char c = static_cast<unsigned char>(*from);
        if (c == static_cast<unsigned char>(stop)) {
            rec.key_head = head;
            return {from, len};
        }
        unsigned char mapped = static_cast<unsigned char>(map[c]);
        rec.key[len < key_size - 1 ? len : key_size - 1] = static_cast<char>(mapped);
        if (drop_backslash && c == '\\')
            continue;
        if (len < 8)
            head |= std::uint64_t{mapped} << (56 - 8 * len);
        ++len;
    }
    return {nullptr, len};
}

// Texts are short and of every length. A copy of a length not known in
// advance compiled to a block move whose slow start took a fifth of the
// parsing; overlapping fixed-size pieces read and write only the n bytes.
void copy_bytes(char* to, const char* from, std::size_t n)
{
    if (n >= 16) {
        for (std::size_t i = 0; i + 16 < n; i += 16)
            std::memcpy(to + i, from + i, 16);
        std::memcpy(to + n - 16, from + n - 16, 16);
    } else if (n >= 8) {
        std::memcpy(to, from, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 0) {
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}

// Stable insertion by the whole entry: the record index in the low bits
// keeps equal heads in input order.
void insertion_sort(std::uint64_t* order, std::size_t count)
{
    for (std::size_t i = 1; i < count; ++i) {
        std::uint64_t moving = order[i];
        std::size_t j = i;
        for (; j > 0 && order[j - 1] > moving; --j)
            order[j] = order[j - 1];
        order[j] = moving;
    }
}

// Least significant byte first over the six key bytes of each entry; each
// pass is stable, so entries with equal heads stay in input order. A byte
// that all entries share needs no pass.
void radix_sort(std::uint64_t* order, std::size_t count)
{
    static std::uint64_t spare[group_max];
    constexpr std::size_t head_bytes = 6;
    std::uint64_t varying = 0;
    for (std::size_t i = 1; i < count; ++i)
        varying |= order[i] ^ order[0];
    std::uint64_t* from = order;
    std::uint64_t* to = spare;
    for (std::size_t b = 0; b < head_bytes; ++b) {
        const unsigned shift = static_cast<unsigned>(16 + 8 * b);
        if (((varying >> shift) & 0xFF) == 0)
            continue;
        std::array<std::uint16_t, 256> slot{};
        std::size_t low = 255;
        std::size_t high = 0;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t byte = (from[i] >> shift) & 0xFF;
            ++slot[byte];
            low = byte < low ? byte : low;
            high = byte > high ? byte : high;
        }
        // Keys are mostly letters: only the stretch of byte values in use
        // needs its starting places.
        std::uint16_t sum = 0;
        for (std::size_t k = low; k <= high; ++k) {
            std::uint16_t n = slot[k];
            slot[k] = sum;
            sum = static_cast<std::uint16_t>(sum + n);
        }
        for (std::size_t i = 0; i < count; ++i)
            to[slot[(from[i] >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    if (from != order)
        std::memcpy(order, from, count * sizeof *order);
}

} // namespace

const char* check_message(sift_check check)
{
    return checks[check].message;
}

int check_status(sift_check check)
{
    return checks[check].status;
}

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
    bool any_quote = false;
    for (; sep < n; ++sep) {
        char c = line[sep];
        if (c == '"') {
            quoted = !quoted;
            any_quote = true;
        } else if (c == ' ' && !quoted) {
            break;
        }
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

    // Every blank before the separator lies inside quotes, and those are
    // dropped; the quotes themselves stay.
    std::size_t end = line[n - 1] == '\n' ? n - 1 : n;
    std::size_t t = 0;
    if (any_quote) {
        for (std::size_t i = 2; i < sep; ++i)
            if (line[i] != ' ')
                rec.text[t++] = line[i];
        copy_bytes(rec.text + t, data + sep, end - sep);
        t += end - sep;
    } else {
        t = end - 2;
        copy_bytes(rec.text, data + 2, t);
    }
    rec.text[t] = '\0';
    rec.text_len = static_cast<std::uint8_t>(t);
    return check_ok;
}

int compare_keys(const ref_entry& a, const ref_entry& b)
{
    if (a.key_head != b.key_head)
        return a.key_head < b.key_head ? -1 : 1;
    std::size_t common = a.key_len < b.key_len ? a.key_len : b.key_len;
    int c = std::memcmp(a.key, b.key, common);
    if (c != 0)
        return c;
    return static_cast<int>(a.key_len) - static_cast<int>(b.key_len);
}

// The group is sorted once it is complete rather than line by line: the
// order that comes out is the one that inserting each line after every
// line with a key not greater would give, and a binary search and shift
// per line cost several times a whole-group sort. The packed key bytes
// decide almost every place; entries alike in them are settled by the
// whole keys.
void sort_group(std::uint64_t* order, std::size_t count, const ref_entry* store)
{
    constexpr std::size_t small_group = 32;
    if (count <= small_group)
        insertion_sort(order, count);
    else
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

int pagesift(std::FILE* in, std::FILE* out, std::FILE* err)
{
    in_pos = 0;
    in_end = 0;
    in_done = false;
    out_len = 0;

    std::string_view line;
    if (!read_line(in, line))
        return 0;
    for (;;) {
        if (line[0] != '!')
            return fail(check_missing_bang, line, out, err);
        std::string_view number(line.data() + 1, line.size() - 1);
        if (number.size() > page_number_max)
            return fail(check_page_too_long, line, out, err);
        if (!number.empty() && number.back() == '\n')
            number.remove_suffix(1);
        std::memcpy(page_number, number.data(), number.size());
        page_len = number.size();
        page_number[page_len] = '\0';

        std::size_t line_count = 0;
        bool more;
        while ((more = read_line(in, line)) && line[0] == '+') {
            std::uint16_t slot = static_cast<std::uint16_t>(line_count);
            sift_check check = parse_reference(line, store[slot]);
            if (check != check_ok)
                return fail(check, line, out, err);
            if (line_count == group_max)
                return fail(check_too_many_lines, line, out, err);
            order[line_count] = order_entry(store[slot], slot);
            ++line_count;
        }
        sort_group(order, line_count, store);
        write_group(out, line_count);
        if (!more) {
            flush_out(out);
            return 0;
        }
    }
}
