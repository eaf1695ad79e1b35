// SPDX-License-Identifier: GPL-2.0-or-later
#include "file_names.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <kpathsea/absolute.h>
}

#include "io.h"

const char* find_suffix(const char* name)
{
    const char* component = name;
    const char* end = name;
    for (; *end != '\0'; ++end) {
        if (*end == '/')
            component = end + 1;
    }
    const char* dot = std::strchr(component, '.');
    return dot != nullptr ? dot : end;
}

namespace
{

char* allocate_name(std::size_t length)
{
    char* copy = static_cast<char*>(std::malloc(length + 1));
    // Deep in a helper that has no message stream of its own.
    if (copy == nullptr)
        std::exit(fail(1, stderr, bare_style, "Out of memory"));
    return copy;
}

} // namespace

const char* replace_suffix(const char* name, const char* suffix)
{
    const char* current = find_suffix(name);
    if (std::strcmp(current, suffix) == 0)
        return name;
    std::size_t prefix_length = static_cast<std::size_t>(current - name);
    std::size_t suffix_length = std::strlen(suffix);
    char* result = allocate_name(prefix_length + suffix_length);
    std::memcpy(result, name, prefix_length);
    std::memcpy(result + prefix_length, suffix, suffix_length + 1);
    return result;
}

const char* base_name(const char* path, const char* suffix)
{
    std::printf("basename of %s = ", path);
    const char* slash = std::strrchr(path, '/');
    const char* base = slash != nullptr ? slash + 1 : path;
    std::printf("%s\n", base);
    if (suffix == nullptr || *base == '\0' || *suffix == '\0')
        return base;

    std::size_t base_length = std::strlen(base);
    std::size_t suffix_length = std::strlen(suffix);
    // A suffix longer than the base name can at best match all of the base
    // name, and then nothing is removed.
    if (suffix_length > base_length)
        return base;
    if (std::memcmp(base + base_length - suffix_length, suffix, suffix_length) != 0)
        return base;
    if (base_length == suffix_length)
        return nullptr;
    std::size_t stem_length = base_length - suffix_length;
    char* stem = allocate_name(stem_length);
    std::memcpy(stem, base, stem_length);
    stem[stem_length] = '\0';
    return stem;
}

int is_bare_name(const char* name)
{
    if (std::strchr(name, '.') != nullptr)
        return 0;
    // With relative_ok true, "./x" and "../x" would count as absolute too;
    // without a '.' only a leading '/' can make a name absolute here.
    return kpse_absolute_p(name, 1) ? 0 : 1;
}
