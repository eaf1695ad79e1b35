// SPDX-License-Identifier: GPL-2.0-or-later
#include "stepcalc_internal.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{

constexpr message_style style = {"stepcalc", ": ", ""};

constexpr double step_ratio = 1.2;
// ln 1.2, fixed here so that every build rounds the same steps alike.
constexpr double log_step_ratio = 0.1823215567939546;

output out_buffer;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Rounds to single precision for certain. The x87 unit keeps float
// arithmetic in extended precision and the compiler may skip the rounding
// a plain conversion asks for; a store to memory cannot be skipped.
float to_single(double value)
{
    volatile float stored = static_cast<float>(value);
    return stored;
}

// Double to single precision as IEEE rounding does it. Converting a value
// beyond the float range is undefined in C++, so those cases (which strtod
// happily produces from "1e300") are rounded here by hand.
float narrow(double value)
{
    constexpr double halfway = 0x1.ffffffp127; // FLT_MAX plus half a unit in the last place
    if (std::isnan(value))
        return std::numeric_limits<float>::quiet_NaN();
    if (value >= halfway)
        return std::numeric_limits<float>::infinity();
    if (value <= -halfway)
        return -std::numeric_limits<float>::infinity();
    if (value > FLT_MAX)
        return FLT_MAX;
    if (value < -FLT_MAX)
        return -FLT_MAX;
    return to_single(value);
}

// Results that are not finite get the words printf uses for them, but
// always unsigned for NaN: the sign of a NaN means nothing to the user.
void print_not_finite(output& out, double value, char separator)
{
    const char* word = std::isnan(value) ? "nan" : value > 0 ? "inf" : "-inf";
    output_format(out, "%s%c", word, separator);
}

// Truncates toward zero and prints the integer. One that does not fit an
// int is still printed whole rather than squeezed through a conversion
// that is undefined for it.
void print_truncated(output& out, double value, char separator)
{
    if (!std::isfinite(value)) {
        print_not_finite(out, value, separator);
        return;
    }
    if (value > -2147483649.0 && value < 2147483648.0) {
        output_format(out, "%d%c", static_cast<int>(value), separator);
        return;
    }
    output_format(out, "%.0f%c", std::trunc(value), separator);
}

} // namespace

float read_number(const char* text)
{
    return narrow(std::strtod(text, nullptr));
}

// Option groups come first: "-r", "-R600", "-R 600", "-rR600", "-r -R 600".
// 'R' takes the rest of its argument, or else the whole next argument,
// whatever it looks like. The first argument that does not start with '-',
// or starts with '-' and a digit (a negative step), begins the values.
parse_result parse_arguments(int argc, const char* const* argv)
{
    parse_result parsed = {parse_status::values, 0, 0};
    int i = 1;
    for (; i < argc; ++i) {
        const char* arg = argv[i];
        if (arg[0] != '-' || is_digit(arg[1]))
            break;
        for (const char* p = arg + 1; *p != '\0'; ++p) {
            if (*p == 'r') {
                parsed.reverse_mode = true;
                continue;
            }
            parsed.letter = *p;
            if (*p != 'R' || (p[1] == '\0' && i + 1 >= argc)) {
                parsed.status = parse_status::invalid_option;
                return parsed;
            }
            parsed.base_resolution = read_number(p[1] != '\0' ? p + 1 : argv[++i]);
            break;
        }
    }
    parsed.letter = 0;
    parsed.first_value = i;
    if (i >= argc)
        parsed.status = parse_status::no_values;
    return parsed;
}

void print_resolution(output& out, float steps, float base, char separator)
{
    double value =
        std::pow(step_ratio, static_cast<double>(steps)) * static_cast<double>(base) + 0.5;
    print_truncated(out, value, separator);
}

double round_to_tenths(double steps)
{
    if (steps >= 0)
        return std::floor(steps * 10 + 0.5) / 10;
    return -std::floor(0.5 - steps * 10) / 10;
}

void print_steps(output& out, float resolution, float base, char separator)
{
    double steps =
        (std::log(static_cast<double>(resolution)) - std::log(static_cast<double>(base))) /
        log_step_ratio;
    float d = narrow(round_to_tenths(steps));
    if (!std::isfinite(d)) {
        print_not_finite(out, d, separator);
        return;
    }
    // Finite results stay within about +-1060 steps (the logarithm of any
    // float is), so neither conversion below can overflow. The tenths test
    // is made in single precision on purpose.
    int tenths = static_cast<int>(to_single(d * 10.0f));
    if (tenths % 10 != 0)
        output_format(out, "%f%c", static_cast<double>(d), separator);
    else
        output_format(out, "%d%c", static_cast<int>(d), separator);
}

void convert_values(output& out, const parse_result& parsed, int count, const char* const* values)
{
    // Once output is lost there is no point in working on.
    for (int i = 0; i < count && !output_failed(out); ++i) {
        char separator = i + 1 < count ? ' ' : '\n';
        float value = read_number(values[i]);
        if (parsed.reverse_mode)
            print_steps(out, value, parsed.base_resolution, separator);
        else
            print_resolution(out, value, parsed.base_resolution, separator);
    }
}

const message_style& stepcalc_style = style;

int run_stepcalc(int argc, char** argv, std::FILE*, std::FILE* out, std::FILE* err)
{
    parse_result parsed = parse_arguments(argc, argv);
    if (parsed.status == parse_status::invalid_option)
        return fail(1, err, stepcalc_style, "%c invalid option", parsed.letter);
    if (parsed.status == parse_status::no_values) {
        report(err, bare_style, "stepcalc (glyphkit) version 1.8");
        return fail(1, err, bare_style, "Usage: %s [-r] [-Rdpi] size . . .", stepcalc_style.name);
    }
    output_start(out_buffer, out, "standard output");
    convert_values(out_buffer, parsed, argc - parsed.first_value, argv + parsed.first_value);
    return output_finish(out_buffer, stepcalc_style, err);
}
