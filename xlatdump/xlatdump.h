// xlatdump: prints a compiled translation-process file in readable form,
// its header, its tables and its state programs with every instruction
// decoded into a name and an argument.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>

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
const char* read_word(std::FILE* in, std::uint32_t* word);

// Prints the whole file to `out` in file order. Returns nullptr when the
// dump is complete, or the reason it stopped; what was printed up to that
// point stays printed.
const char* dump_file(std::FILE* in, std::FILE* out);

// Reports `reason` to standard error under the program name held by the
// search library and ends the process with status 1. exit() flushes
// standard output, so the lines printed before the failure are kept.
[[noreturn]] void die(const char* reason);

// The whole program: sets up the search library, checks the arguments,
// finds and opens the file and dumps it to `out`. Returns the exit status
// or ends the process through die().
int xlatdump_main(int argc, char* argv[], std::FILE* out);
