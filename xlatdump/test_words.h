// SPDX-License-Identifier: GPL-2.0-or-later
// Big-endian words for building translation files in tests, and the
// smallest whole file with its dump.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

// Writes each value as four bytes, most significant first; each cast keeps the low eight bits of
// the shifted value, so 0x01020304 gives the bytes 01 02 03 04.
inline std::string words(std::initializer_list<std::uint32_t> values)
{
    std::string bytes;
    for (std::uint32_t v : values) {
        bytes.push_back(static_cast<char>(v >> 24));
        bytes.push_back(static_cast<char>(v >> 16));
        bytes.push_back(static_cast<char>(v >> 8));
        bytes.push_back(static_cast<char>(v));
    }
    return bytes;
}

// Seven header words: length 7, input 1, output 1, and zero counts for tables and states. The real
// length is therefore 7 - 7 = 0, and with no tables or states to follow, the seven words read
// match the stated length of 7.
inline const std::string header_only = words({7, 1, 1, 0, 0, 0, 0});
inline const std::string header_only_dump = "ctp_length     :   7(  7)\n"
                                            "real_ctp_length:   0(  0)\n"
                                            "ctp_input      :   1(  1)\n"
                                            "ctp_output     :   1(  1)\n"
                                            "ctp_no_tables  :   0(  0)\n"
                                            "ctp_room_tables:   0(  0)\n"
                                            "ctp_no_states  :   0(  0)\n"
                                            "ctp_room_states:   0(  0)\n"
                                            "\n"
                                            "\n"
                                            "file length should be:   7(  7)\n"
                                            "number words read    :   7(  7)\n";
