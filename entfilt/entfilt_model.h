// SPDX-License-Identifier: GPL-2.0-or-later
// The filter as its rules read, one byte at a time with no look-ahead, to
// hold the block-wise filter's shortcuts against: the tests and the fuzz
// target both compare with it.
#pragma once

#include <string>

#include "entfilt_internal.h"

inline bool model_is_hex(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

inline char model_upper(char c)
{
    return c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
}

inline std::string filter_by_rules(const std::string& input, const filter_variant& v)
{
    std::string out = std::string("\\def\\CNSpreproc{") + v.version + "}";
    std::size_t i = 0;
    while (i < input.size()) {
        unsigned char b = static_cast<unsigned char>(input[i]);
        if (v.lead[b]) {
            out += std::string("\x7f") + input[i] + "\x7f";
            if (++i == input.size())
                break;
            out += std::to_string(static_cast<unsigned char>(input[i++])) + "\x7f";
            continue;
        }
        if (b != '&') {
            out += input[i++];
            continue;
        }
        // j moves over the positions that hold; it stops at the first that
        // fails, or one past the ";".
        std::size_t j = i + 1;
        std::string tag;
        if (j < input.size() && input[j] == 'U') {
            tag = "UTF8";
            ++j;
        } else if (j < input.size() && input[j] == 'C') {
            ++j;
            char c = j < input.size() ? input[j] : '\0';
            if (c == '0')
                tag = "Bg5";
            else if (c >= '1' && c <= '7')
                tag = std::string("CNS") + c;
            else if (c == 'X' || c == 'Y')
                tag = std::string("ZKW") + c;
            if (!tag.empty())
                ++j;
        }
        bool holds = !tag.empty() && j < input.size() && input[j] == '-';
        for (int k = 0; holds && k < 4; ++k)
            holds = ++j < input.size() && model_is_hex(input[j]);
        holds = holds && ++j < input.size() && input[j] == ';';
        if (!holds) {
            out += input.substr(i, j - i);
            i = j;
            continue;
        }
        std::string d = input.substr(j - 4, 4);
        out += std::string("\x7f") + "72\x7f" + tag + "\x7f\x7f\"0" + model_upper(d[0]) +
               model_upper(d[1]) + "\x7f\"0" + model_upper(d[2]) + model_upper(d[3]) + "\x7f";
        i = j + 1;
    }
    return out;
}
