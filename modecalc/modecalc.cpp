// SPDX-License-Identifier: GPL-2.0-or-later
#include "modecalc_internal.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace
{

message_style style = {"modecalc", ": ", ""};

output out_buffer;

struct letter_mask {
    char letter;
    unsigned mask;
};

constexpr unsigned all_bits = 07777;

constexpr std::array<letter_mask, 4> who_letters = {{
    {'u', 04700},
    {'g', 02070},
    {'o', 01007},
    {'a', 07777},
}};

// Each is cut down to the clause's who bits, which is how "s" becomes
// set-user-ID under "u" and set-group-ID under "g", and "t" needs "o".
constexpr std::array<letter_mask, 5> permission_letters = {{
    {'r', 0444},
    {'w', 0222},
    {'x', 0111},
    {'s', 06000},
    {'t', 01000},
}};

// The mask of `c` in `table`, or 0 when `c` is not one of its letters.
template <std::size_t N> unsigned letter_bits(const std::array<letter_mask, N>& table, char c)
{
    for (const letter_mask& entry : table)
        if (entry.letter == c)
            return entry.mask;
    return 0;
}

constexpr const char* help_format =
    "Usage: %s MODE FILE\n"
    "  Print octal permissions of FILE as modified by MODE on standard output.\n"
    "  MODE is a subset of the symbolic permissions accepted by chmod.\n"
    "  Use MODE = to obtain the unchanged permissions.\n"
    "\n"
    "--help      display this help and exit\n"
    "--version   output version information and exit\n"
    "\n"
    "Email bug reports to typeset-tools-bugs@example.org.\n";

constexpr const char* version_format =
    "%s (%s)\n"
    "Copyright 2026 the typeset tools developers.\n"
    "There is NO warranty.  You may redistribute this software\n"
    "under the terms of the GNU General Public License.\n"
    "For more information about these matters, see the file named GPL.\n"
    "Primary author of %s: the typeset tools developers.\n";

constexpr const char* library_version = "kpathsea version 6.3.2";

constexpr const char* need_two_arguments =
    "Need exactly two arguments.\nTry `%s --help' for more information.";

} // namespace

const message_style& modecalc_style = style;

// MODE is one or more clauses joined by ",", each [ugoa]*OP[rwxst]*, for
// example "ug+rw,o-x" or "=". The operator is whatever character follows
// the who letters; only "+", "-" and "=" are accepted, and "=" leaves both
// masks alone.
mode_error parse_mode(std::string_view mode, mode_masks* masks)
{
    *masks = mode_masks{};
    std::size_t pos = 0;
    for (;;) {
        unsigned who_mask = 0;
        while (pos < mode.size() && letter_bits(who_letters, mode[pos]) != 0) {
            who_mask |= letter_bits(who_letters, mode[pos]);
            ++pos;
        }
        if (who_mask == 0)
            who_mask = all_bits;

        // The end of MODE is an operator too, and an invalid one.
        char op = pos < mode.size() ? mode[pos++] : '\0';

        unsigned clause_bits = 0;
        while (pos < mode.size() && letter_bits(permission_letters, mode[pos]) != 0) {
            clause_bits |= letter_bits(permission_letters, mode[pos]) & who_mask;
            ++pos;
        }

        if (op == '+')
            masks->add_mask |= clause_bits;
        else if (op == '-')
            masks->remove_mask |= clause_bits;
        else if (op != '=')
            return mode_error::bad_operator;

        if (pos == mode.size())
            return mode_error::none;
        if (mode[pos] != ',')
            return mode_error::bad_separator;
        ++pos;
    }
}

unsigned apply_mode(unsigned st_mode, const mode_masks& masks)
{
    return ((st_mode & all_bits) | masks.add_mask) & ~masks.remove_mask & all_bits;
}

const char* program_name(int argc, char* const* argv)
{
    return argc > 0 && argv[0] != nullptr ? argv[0] : "modecalc";
}

int run_modecalc(int argc, char** argv, std::FILE*, std::FILE* out, std::FILE* err)
{
    const char* name = program_name(argc, argv);
    style.name = name;
    output_start(out_buffer, out, "standard output");
    if (argc < 2)
        return fail(1, err, modecalc_style, need_two_arguments, name);
    if (std::strcmp(argv[1], "--help") == 0) {
        output_format(out_buffer, help_format, name);
        return output_finish(out_buffer, modecalc_style, err);
    }
    if (std::strcmp(argv[1], "--version") == 0) {
        output_format(out_buffer, version_format, name, library_version, name);
        return output_finish(out_buffer, modecalc_style, err);
    }
    if (argc != 3)
        return fail(1, err, modecalc_style, need_two_arguments, name);

    // MODE first, so a bad MODE is reported whether or not FILE exists.
    mode_masks masks;
    switch (parse_mode(argv[1], &masks)) {
    case mode_error::none:
        break;
    case mode_error::bad_operator:
        return fail(1, err, modecalc_style, "Invalid mode");
    case mode_error::bad_separator:
        return fail(1, err, modecalc_style, "Invalid mode.");
    }

    const char* file = argv[2];
    struct stat info;
    if (stat(file, &info) != 0) {
        // The report perror(file) gives, written to `err`: perror leaves
        // out the name and its colon when the name is empty.
        const char* reason = std::strerror(errno);
        if (*file != '\0')
            return fail(1, err, modecalc_style, "%s: %s", file, reason);
        return fail(1, err, modecalc_style, "%s", reason);
    }
    output_format(out_buffer, "%o\n", apply_mode(static_cast<unsigned>(info.st_mode), masks));
    return output_finish(out_buffer, modecalc_style, err);
}
