// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds the bytes, split at NUL bytes into arguments, to the argument parser
// and the conversions.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "stepcalc_internal.h"

namespace
{

// Caps argv, argv[0] included; once the cap is reached, the remaining bytes are dropped.
constexpr std::size_t max_arguments = 64;

output sink;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::string> words(1, "stepcalc");
    std::string current;
    // Each NUL ends an argument, so "1", NUL, "-r" gives the arguments "1" and "-r"; two NULs in a
    // row give an empty argument.
    for (std::size_t i = 0; i < size && words.size() < max_arguments; ++i) {
        if (data[i] == 0) {
            words.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (words.size() < max_arguments)
        words.push_back(current);

    std::vector<const char*> argv;
    for (const std::string& w : words)
        argv.push_back(w.c_str());
    int argc = static_cast<int>(argv.size());
    // argv ends with a null pointer at argv[argc], as main's argv does.
    argv.push_back(nullptr);

    parse_result parsed = parse_arguments(argc, argv.data());
    // Invalid options and a missing value end the input before anything is printed, as in
    // run_stepcalc.
    if (parsed.status == parse_status::values) {
        // Opened once and kept for every later input; if it cannot be opened, each input is only
        // parsed.
        static std::FILE* null_output = std::fopen("/dev/null", "w");
        if (null_output == nullptr)
            return 0;
        output_start(sink, null_output, "/dev/null");
        convert_values(sink, parsed, argc - parsed.first_value, argv.data() + parsed.first_value);
        output_flush(sink);
    }
    return 0;
}
