// SPDX-License-Identifier: GPL-2.0-or-later
// Reading documents into the entry ring, and the two pools everything read
// is kept in. Lines arrive in pieces of at most 99 characters; every piece
// is judged as a line of its own, except that an entry still waiting for its
// period takes the next piece as more reference text.
#include "unidex_internal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "io.h"

namespace
{

// Each allocation starts with a link to the one before, so that a later run
// in the same process can give them back. The program itself never frees.
struct string_chunk {
    string_chunk* previous;
    char bytes[chunk_size];
};

struct node_block {
    node_block* previous;
    node records[block_records];
};

string_chunk* current_chunk;
char* chunk_free;
char* chunk_end;

node_block* current_block;
node* block_free;
node* block_end;

std::FILE* message_stream = stderr;
entry* tail = ring_head();

input in_stream;
char line_buf[line_size];
char key_buf[key_size];
char title_buf[title_size];
// The pool copy of title_buf that first refs point at, made when the
// document's first entry needs it. One copy per document rather than one per
// entry line: the text is the same for all of them, and a copy per line can
// cost more memory than the line itself.
const char* saved_title;

constexpr char title_marker[] = "\\def\\title{";
constexpr std::size_t title_marker_length = sizeof title_marker - 1;

[[noreturn]] void out_of_strings()
{
    std::exit(
        fail(status_no_strings, message_stream, unidex_style, "Not enough room for strings!"));
}

// The next piece into line_buf, NUL-terminated, as the rest of the reader
// takes it: a NUL byte inside ends the piece's text.
bool read_piece(input& in)
{
    std::string_view piece = input_line(in, line_size - 1);
    std::memcpy(line_buf, piece.data(), piece.size());
    line_buf[piece.size()] = '\0';
    return !piece.empty();
}

// A file that cannot be opened for want of memory ends the run as the
// pools do when they run out.
std::FILE* open_file(const char* name)
{
    std::FILE* file = std::fopen(name, "r");
    if (file == nullptr && errno == ENOMEM)
        out_of_strings();
    return file;
}

// Also for a file that opens but whose reading fails (a directory, a bad
// medium). Entries completed before the failure stay in the ring, as they
// do before a malformed line: they were read whole.
constexpr const char* unreadable = "Couldn't open file %s for reading!";

// Parses the entry line in line_buf, and the continuation lines it asks for.
// Returns false when the rest of the index file is to be skipped.
//
//   \I  {key text}, reference text.
//     ^^ type code, any two characters; the key's braces nest.
bool read_entry(input& in, const char* name)
{
    std::size_t length = std::strlen(line_buf);
    if (length < 5 || line_buf[4] != '{') {
        report(message_stream, unidex_style, "missing brace in file %s: `%.20s...'", name,
               line_buf);
        return false;
    }
    key_buf[0] = line_buf[2];
    key_buf[1] = line_buf[3];
    key_buf[2] = '{';
    std::size_t k = 3;
    std::size_t i = 5;
    int depth = 1;
    while (i < length && depth > 0) {
        char c = line_buf[i++];
        key_buf[k++] = c;
        if (c == '{')
            ++depth;
        else if (c == '}')
            --depth;
    }
    if (depth > 0) {
        report(message_stream, unidex_style, "unbalanced entry in file %s: `%.20s...'", name,
               line_buf);
        return false;
    }
    key_buf[k] = '\0';
    // line_buf[length] is the terminator, so neither test reads past the piece.
    if (line_buf[i] != ',') {
        report(message_stream, unidex_style, "missing comma in file %s: `%.20s...'", name,
               line_buf);
        return false;
    }
    if (line_buf[i + 1] != ' ') {
        report(message_stream, unidex_style, "missing space in file %s: `%.20s...'", name,
               line_buf);
        return false;
    }

    ref* current = &new_node()->as_ref;
    if (saved_title == nullptr)
        saved_title = save_string(title_buf);
    current->title = saved_title;
    char* text = line_buf + i + 2;
    for (;;) {
        std::size_t n = std::strcspn(text, ".\n");
        bool complete = text[n] == '.';
        text[n] = '\0';
        current->text = save_string(text);
        if (complete)
            break;
        ref* more = &new_node()->as_ref;
        more->next = current;
        current = more;
        if (!read_piece(in)) {
            // A read error is reported once the reading stops; the entry
            // did not end, it could not be read on.
            if (in.error == 0)
                report(message_stream, unidex_style, "File %s ended in middle of entry for %s!",
                       name, key_buf);
            return false;
        }
        text = line_buf;
    }
    entry* e = &new_node()->as_entry;
    e->key = save_string(key_buf);
    e->refs = current;
    tail->next = e;
    tail = e;
    return true;
}

} // namespace

void start_run(std::FILE* messages)
{
    while (current_chunk != nullptr) {
        string_chunk* previous = current_chunk->previous;
        std::free(current_chunk);
        current_chunk = previous;
    }
    chunk_free = chunk_end = nullptr;
    while (current_block != nullptr) {
        node_block* previous = current_block->previous;
        std::free(current_block);
        current_block = previous;
    }
    block_free = block_end = nullptr;
    message_stream = messages;
    entry* head = ring_head();
    head->refs = nullptr;
    head->next = head;
    tail = head;
    title_buf[0] = '\0';
    saved_title = nullptr;
}

const char* save_string(const char* s)
{
    // Every string saved comes out of one piece of line_buf, so it always
    // fits a fresh chunk.
    std::size_t n = std::strlen(s) + 1;
    if (current_chunk == nullptr || static_cast<std::size_t>(chunk_end - chunk_free) <= n) {
        string_chunk* chunk = static_cast<string_chunk*>(std::malloc(sizeof(string_chunk)));
        if (chunk == nullptr)
            out_of_strings();
        chunk->previous = current_chunk;
        current_chunk = chunk;
        chunk_free = chunk->bytes;
        chunk_end = chunk->bytes + chunk_size;
    }
    char* copy = chunk_free;
    std::memcpy(copy, s, n);
    chunk_free += n;
    return copy;
}

node* new_node()
{
    if (block_free == block_end) {
        node_block* block = static_cast<node_block*>(std::calloc(1, sizeof(node_block)));
        if (block == nullptr)
            std::exit(
                fail(status_no_nodes, message_stream, unidex_style, "Not enough room for nodes!"));
        block->previous = current_block;
        current_block = block;
        block_free = block->records;
        block_end = block->records + block_records;
    }
    return block_free++;
}

bool scan_title(std::FILE* source, const char* name)
{
    saved_title = nullptr;
    title_buf[0] = '\0';
    input_start(in_stream, source, name, nullptr);
    while (read_piece(in_stream)) {
        if (std::strncmp(line_buf, title_marker, title_marker_length) != 0)
            continue;
        // Without a "}" the title runs to the end of the piece, newline and all.
        const char* start = line_buf + title_marker_length;
        std::size_t n = std::strcspn(start, "}");
        std::memcpy(title_buf, start, n);
        title_buf[n] = '\0';
        return true;
    }
    if (in_stream.error != 0) {
        report(message_stream, unidex_style, unreadable, name);
        return false;
    }
    report(message_stream, unidex_style, "(no title found in file %s)", name);
    return true;
}

void read_index(std::FILE* index, const char* name)
{
    input_start(in_stream, index, name, nullptr);
    while (read_piece(in_stream)) {
        if (line_buf[0] == '\\' && line_buf[1] == 'I') {
            if (!read_entry(in_stream, name))
                break;
        } else if (line_buf[0] != '\n') {
            report(message_stream, unidex_style, "couldn't deal with `%.10s...' in file %s!",
                   line_buf, name);
        }
    }
    if (in_stream.error != 0)
        report(message_stream, unidex_style, unreadable, name);
}

void read_document(const char* name)
{
    std::FILE* source = open_file(name);
    if (source == nullptr) {
        report(message_stream, unidex_style, unreadable, name);
        return;
    }
    bool title_read = scan_title(source, name);
    std::fclose(source);
    if (!title_read)
        return;

    std::size_t length = std::strlen(name);
    if (length < 3) {
        // No three characters to replace: rather than guess at an index
        // file, say so and leave this document out.
        report(message_stream, unidex_style, "file name %s is too short to name an index file!",
               name);
        return;
    }
    // An argument has no length limit, so its derived name cannot live in a
    // fixed buffer.
    char* index_name = static_cast<char*>(std::malloc(length + 1));
    if (index_name == nullptr)
        out_of_strings();
    std::memcpy(index_name, name, length - 3);
    std::memcpy(index_name + length - 3, "idx", 4);
    std::FILE* index = open_file(index_name);
    if (index == nullptr) {
        report(message_stream, unidex_style, unreadable, index_name);
    } else {
        read_index(index, index_name);
        std::fclose(index);
    }
    std::free(index_name);
}

void close_ring()
{
    tail->next = ring_head();
}
