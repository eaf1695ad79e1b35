// SPDX-License-Identifier: GPL-2.0-or-later
// File-name helpers of the font tools. Names are plain NUL-terminated byte
// strings compared byte for byte; '/' is the only directory separator.
// A result is either a position inside the caller's string or a new heap
// string that belongs to the caller; an exhausted heap ends the process
// with "Out of memory\n" and status 1.
#pragma once

// Where the suffix of `name` begins: the first '.' of its last path
// component, or the terminating NUL when that component has none.
const char* find_suffix(const char* name);

// `name` with its suffix replaced by `suffix`. When the suffix is already
// exactly `suffix`, `name` itself comes back, so that callers can tell by
// comparing pointers that nothing changed.
const char* replace_suffix(const char* name, const char* suffix);

// Prints "basename of <path> = <base>\n" on standard output and returns the
// part of `path` after its last '/', with `suffix` (may be null) removed
// when the base name ends in it. Null when the base name is nothing but
// the suffix. An empty suffix removes nothing: the base name comes back.
const char* base_name(const char* path, const char* suffix);

// 1 when `name` has no '.' anywhere and is not absolute; else 0.
int is_bare_name(const char* name);
