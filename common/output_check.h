// The last word on a program's output: whether everything it wrote
// really reached the file or device behind the stream.
#pragma once

#include <cstdio>

// Flushes and closes `stream`. Returns 0 when every write to it succeeded.
// Otherwise writes one line to standard error,
//   <prefix>write error on <what>: <reason><suffix>\n
// so that each program can keep its own message style, and returns 1.
// Every program calls this for its output before it exits, so that a full
// disk or a closed pipe is never reported as success.
int finish_output(std::FILE* stream, const char* what, const char* prefix, const char* suffix);
