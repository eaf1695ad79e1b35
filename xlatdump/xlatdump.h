// SPDX-License-Identifier: GPL-2.0-or-later
// xlatdump: prints a compiled translation-process file in readable form,
// its header, its tables and its state programs with every instruction
// decoded into a name and an argument.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "io.h"

// Messages are "<name>: fatal: <reason>.", under the name the search
// library records for the program; run_xlatdump puts it here.
extern message_style xlatdump_style;

// Counts every call of read_word, the failed one included. Kept in 64 bits:
// a file (or pipe) long enough to pass 2^31 words must not wrap the count.
extern std::int64_t words_read;

// Counts are stored only for the 99 tables and 99 states the format
// allows; the arrays keep the room for one more.
constexpr int max_tables = 99;
constexpr int max_states = 99;
extern std::array<std::int32_t, 100> table_length;
extern std::array<std::int32_t, 100> state_length;

// Every instruction name is a field of this width, so that the argument
// always starts in the same column.
constexpr std::size_t opcode_name_width = 19;

// The name field of `opcode`: one of the 37 known names, or
// "unknown opcode N" padded to the same width for opcodes 37 to 127.
std::string_view opcode_name(unsigned opcode);

// Reads the next big-endian word into *word. Returns nullptr, or the
// reason the file cannot be read on ("Unexpected end of file",
// "First octet > 127").
const char* read_word(input& in, std::uint32_t* word);

// Prints the whole file to `out` in file order. Returns nullptr when the
// dump is complete or its output was lost, or else the reason it stopped;
// what was printed up to that point stays printed.
const char* dump_file(input& in, output& out);

// The whole program: sets up the search library, checks the arguments,
// finds and opens the file and dumps it to `out`. Returns the exit status;
// only a file that is found but cannot be opened ends the process, in the
// search library. Nothing is read from `in`.
int run_xlatdump(int argc, char** argv, std::FILE* in, std::FILE* out, std::FILE* err);
