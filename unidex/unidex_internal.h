// SPDX-License-Identifier: GPL-2.0-or-later
// The parts of unidex's core: the reader (reader.cpp) fills a ring of
// entries from the documents' index files; the merger (merge.cpp) sorts
// the ring, folds entries with the same key into one and writes the result
// as macro markup. The unit tests and the fuzz target use them too.
#pragma once

#include <cstddef>
#include <cstdio>

#include "io.h"
#include "unidex.h"

// One input line's share of an entry's references. A list of them is kept
// newest first; only the first ref of an entry line carries a title.
struct ref {
    const char* title; // null on continuation lines; "" is a present, empty title
    const char* text;
    ref* next; // the ref made just before this one, or null
};

// One index entry. `key` is the stored key: two type-code characters, "{",
// the key text and the "}" that balanced the opening brace.
struct entry {
    const char* key;
    ref* refs; // newest ref
    entry* next;
};

// Both kinds of record come from the same pool of three-pointer records.
union node {
    entry as_entry;
    ref as_ref;
};
static_assert(sizeof(entry) == sizeof(ref));

inline constexpr std::size_t line_size = 100;     // one piece: 99 characters and the terminator
inline constexpr std::size_t key_size = 98;       // 97 characters of one piece and the terminator
inline constexpr std::size_t title_size = 89;     // what follows "\def\title{" in one piece
inline constexpr std::size_t chunk_size = 8192;   // bytes of strings per allocation
inline constexpr std::size_t block_records = 340; // records per allocation

inline constexpr int status_no_strings = 255;
inline constexpr int status_no_nodes = 254;

// The head of the entry ring; it is never written out.
entry* ring_head();
// What closes every run during the sort; it sorts after every entry.
const entry* run_end();

// Empties both pools (giving back what an earlier run in this process took),
// empties the ring and sets where messages go.
void start_run(std::FILE* messages);
// Copies s into the string pool. Ends the process with status 255 when no
// chunk can be had.
const char* save_string(const char* s);
// The next zero-filled record. Ends the process with status 254 when no
// block can be had.
node* new_node();

// Reads one document: its title from `name`, its entries from the index
// file named after it.
void read_document(const char* name);
// The two halves of read_document, on streams already open; `name` is what
// messages call the file. A read that fails is reported as a file that
// cannot be opened; scan_title then returns false, and the index is not to
// be read.
bool scan_title(std::FILE* source, const char* name);
void read_index(std::FILE* index, const char* name);
// Links the last entry read back to entry_list.
void close_ring();

int compare_entries(const entry* a, const entry* b);
void join_refs(entry* keeper, entry* other);
void sort_entries();
// The message for an unknown type code goes to `messages`. Stops writing
// entries once `out` has failed.
void write_index(output& out, std::FILE* messages);
