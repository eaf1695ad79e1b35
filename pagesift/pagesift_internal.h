// SPDX-License-Identifier: GPL-2.0-or-later
// What the unit tests and the fuzz target need of pagesift's core.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "pagesift.h"

// Room for one line as read: at most 99 bytes, the newline included.
inline constexpr std::size_t line_max = 99;
// Page number characters after the "!", the newline counted.
inline constexpr std::size_t page_number_max = 11;
// A normalised key holds at most 29 bytes.
inline constexpr std::size_t key_size = 30;
inline constexpr std::size_t text_size = 100;
inline constexpr std::size_t group_max = 300;

// A line's key is kept in two forms that must give one order:
// - key and key_len: the folded bytes themselves, which define the order:
//   unsigned bytes, a key before every longer key that begins with it.
// - in an `order` entry (order_entry): the first six bytes, zero-padded,
//   as one big-endian number above the record's index, so that a group
//   sorts as plain numbers.
// They agree: where two packed heads differ, the first byte place where
// they differ either holds a byte of both keys, and then orders them as
// the bytes do, or lies past the end of one key, whose padding 0 then
// meets a nonzero byte of a longer key that begins with it and sorts after
// it anyway. Equal heads say nothing ("a" and "a" plus a NUL byte share
// one), so sort_group settles those by the whole keys.
struct ref_entry {
    char key[key_size];
    char text[text_size];
    // Keys and texts may hold NUL bytes, so their lengths are kept.
    std::uint8_t key_len;
    std::uint8_t text_len;
};

// The checks, in the order of their exit statuses.
enum sift_check : int {
    check_ok = 0,
    check_missing_bang,
    check_page_too_long,
    check_blank_after_plus,
    check_blank_after_alpha,
    check_backslash,
    check_control_code,
    check_left_brace,
    check_right_brace,
    check_key_too_long,
    check_entry_too_long,
    check_too_many_lines,
    check_custom_backslash,
    check_custom_space,
    check_custom_dollar,
};

// Runs every check of one reference line (a line as read, starting with
// "+") and, when they pass, fills `rec` with its key and text.
sift_check parse_reference(std::string_view line, ref_entry& rec);

// Negative, zero or positive as key a sorts before, with or after key b:
// unsigned bytes, a key before every longer key that begins with it.
int compare_keys(const ref_entry& a, const ref_entry& b);

// The record's index in the store in the low 16 bits, its packed key
// (see ref_entry) above them.
inline std::uint64_t order_entry(const ref_entry& rec, std::uint16_t record)
{
    std::uint64_t packed = 0;
    for (std::size_t i = 0; i < 6; ++i)
        packed = packed << 8 | (i < rec.key_len ? static_cast<unsigned char>(rec.key[i]) : 0u);
    return packed << 16 | record;
}

inline std::uint16_t order_record(std::uint64_t entry)
{
    return static_cast<std::uint16_t>(entry);
}

// Sorts the `count` entries of `order`, given in input order, by the keys of
// their records; records with equal keys keep their input order.
void sort_group(std::uint64_t* order, std::size_t count, const ref_entry* store);
