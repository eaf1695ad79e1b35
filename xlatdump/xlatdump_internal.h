// SPDX-License-Identifier: GPL-2.0-or-later
// What the unit tests and the fuzz target need of xlatdump's core.
#pragma once

#include <cstdint>
#include <string_view>

#include "io.h"
#include "xlatdump.h"

// The calls of read_word since dump_file began, the failed one included.
// Kept in 64 bits: a file (or pipe) long enough to pass 2^31 words must not
// wrap the count.
std::int64_t words_read();

constexpr int max_tables = 99;
constexpr int max_states = 99;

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
