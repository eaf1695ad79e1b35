// Reading documents into the entry ring, and the two pools everything read
// is kept in. Lines arrive in pieces of at most 99 characters; every piece
// is judged as a line of its own, except that an entry still waiting for its
// period takes the next piece as more reference text.
#include "unidex.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

entry entry_list = {"  {", nullptr, &entry_list};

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
entry* tail = &entry_list;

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

// Heap pages are otherwise faulted in one at a time as the pools first write
// to them, and on a virtual machine a fault costs microseconds: the faults
// took a sixth of a large run. The pools take their pieces in order from
// the top of the heap, so whenever the heap has grown past what was
// populated, the new stretch is faulted in by one call. A piece from
// anywhere else (another allocator, a reused block) changes nothing, and a
// failed call only loses the gain.
std::uintptr_t populated_end;

void populate_heap(std::uintptr_t piece)
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t page = 4096;
    // The heap grows by a hundred kilobytes or so at a time; a much longer
    // stretch is not the pools' own.
    constexpr std::uintptr_t most = std::uintptr_t{1} << 22;
    std::uintptr_t top = reinterpret_cast<std::uintptr_t>(sbrk(0));
    std::uintptr_t from = piece & ~(page - 1);
    if (from < populated_end)
        from = populated_end;
    if (top <= from || top - from > most)
        return;
    madvise(reinterpret_cast<void*>(from), top - from, MADV_POPULATE_WRITE);
    populated_end = top;
#else
    (void)piece;
#endif
}

bool read_piece(std::FILE* in)
{
    return std::fgets(line_buf, static_cast<int>(line_size), in) != nullptr;
}

// Parses the entry line in line_buf, and the continuation lines it asks for.
// Returns false when the rest of the index file is to be skipped.
//
//   \I  {key text}, reference text.
//     ^^ type code, any two characters; the key's braces nest.
bool read_entry(std::FILE* in, const char* name)
{
    std::size_t length = std::strlen(line_buf);
    if (length < 5 || line_buf[4] != '{') {
        std::fprintf(message_stream, "unidex: missing brace in file %s: `%.20s...'\n", name,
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
        std::fprintf(message_stream, "unidex: unbalanced entry in file %s: `%.20s...'\n", name,
                     line_buf);
        return false;
    }
    key_buf[k] = '\0';
    // line_buf[length] is the terminator, so neither test reads past the piece.
    if (line_buf[i] != ',') {
        std::fprintf(message_stream, "unidex: missing comma in file %s: `%.20s...'\n", name,
                     line_buf);
        return false;
    }
    if (line_buf[i + 1] != ' ') {
        std::fprintf(message_stream, "unidex: missing space in file %s: `%.20s...'\n", name,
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
            std::fprintf(message_stream, "unidex: File %s ended in middle of entry for %s!\n", name,
                         key_buf);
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
    entry_list.refs = nullptr;
    entry_list.next = &entry_list;
    tail = &entry_list;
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
        if (chunk == nullptr) {
            std::fputs("unidex: Not enough room for strings!\n", message_stream);
            std::exit(status_no_strings);
        }
        chunk->previous = current_chunk;
        current_chunk = chunk;
        populate_heap(reinterpret_cast<std::uintptr_t>(chunk));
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
        if (block == nullptr) {
            std::fputs("unidex: Not enough room for nodes!\n", message_stream);
            std::exit(status_no_nodes);
        }
        block->previous = current_block;
        current_block = block;
        populate_heap(reinterpret_cast<std::uintptr_t>(block));
        block_free = block->records;
        block_end = block->records + block_records;
    }
    return block_free++;
}

void scan_title(std::FILE* source, const char* name)
{
    saved_title = nullptr;
    while (read_piece(source)) {
        if (std::strncmp(line_buf, title_marker, title_marker_length) != 0)
            continue;
        // Without a "}" the title runs to the end of the piece, newline and all.
        const char* start = line_buf + title_marker_length;
        std::size_t n = std::strcspn(start, "}");
        std::memcpy(title_buf, start, n);
        title_buf[n] = '\0';
        return;
    }
    std::fprintf(message_stream, "unidex: (no title found in file %s)\n", name);
    title_buf[0] = '\0';
}

void read_index(std::FILE* index, const char* name)
{
    while (read_piece(index)) {
        if (line_buf[0] == '\\' && line_buf[1] == 'I') {
            if (!read_entry(index, name))
                return;
        } else if (line_buf[0] != '\n') {
            std::fprintf(message_stream, "unidex: couldn't deal with `%.10s...' in file %s!\n",
                         line_buf, name);
        }
    }
}

void read_document(const char* name)
{
    std::FILE* source = std::fopen(name, "r");
    if (source == nullptr) {
        std::fprintf(message_stream, "unidex: Couldn't open file %s for reading!\n", name);
        return;
    }
    scan_title(source, name);
    std::fclose(source);

    std::size_t length = std::strlen(name);
    if (length < 3) {
        // No three characters to replace: rather than guess at an index
        // file, say so and leave this document out.
        std::fprintf(message_stream, "unidex: file name %s is too short to name an index file!\n",
                     name);
        return;
    }
    // An argument has no length limit, so its derived name cannot live in a
    // fixed buffer.
    char* index_name = static_cast<char*>(std::malloc(length + 1));
    if (index_name == nullptr) {
        std::fputs("unidex: Not enough room for strings!\n", message_stream);
        std::exit(status_no_strings);
    }
    std::memcpy(index_name, name, length - 3);
    std::memcpy(index_name + length - 3, "idx", 4);
    std::FILE* index = std::fopen(index_name, "r");
    if (index == nullptr) {
        std::fprintf(message_stream, "unidex: Couldn't open file %s for reading!\n", index_name);
    } else {
        read_index(index, index_name);
        std::fclose(index);
    }
    std::free(index_name);
}

void close_ring()
{
    tail->next = &entry_list;
}

int unidex(std::span<char* const> names, std::FILE* out, std::FILE* messages)
{
    start_run(messages);
    for (const char* name : names)
        read_document(name);
    close_ring();
    sort_entries();
    write_index(out, messages);
    return 0;
}
