// SPDX-License-Identifier: GPL-2.0-or-later
// The suite's one way to read its input, write its output and check at exit.
// Every program runs in scripts and pipelines it does not control: standard
// descriptors may be closed, pipes may be slow or non-blocking, disks fill
// up. The rules for all of that live here, once:
//   - no file a program opens lands on a closed standard descriptor;
//   - "not yet" (EAGAIN, EINTR) means wait and go on, never the end;
//   - a filter passes on what it has before it waits for more input;
//   - the first write that fails is remembered, the program stops working
//     and says so once, in its own message style;
//   - a stream that was never written to is not a write failure.
#pragma once

#include <cstddef>
#include <cstdio>

// How a program words its messages: <name><lead>message<tail>.
struct message_style {
    const char* name; // may be "", and may be set once the invoked name is known
    const char* lead; // ": ", ": ERROR -- ", ": fatal: ", or ""
    const char* tail; // "", "!" or "."
};

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, opened
// so that every use fails as the closed descriptor would (write-only for
// 0, read-only for 1 and 2). Called first thing in main.
void prepare_standard_descriptors();

// Closes standard output at the end of a run and returns the exit status:
// `status`, or 1 when it was 0 and bytes written to standard output were
// lost (after one message on standard error in `style`). A standard output
// that was closed and never written to is no failure.
int finish_program(int status, const message_style& style);

inline constexpr std::size_t output_buffer_size = 64 * 1024;

// Output gathered in a fixed buffer and handed to the stream's descriptor
// with write(2), so that a non-blocking descriptor waits instead of losing
// bytes. A stream without a descriptor (an in-memory one) gets fwrite.
struct output {
    std::FILE* stream;
    const char* what; // named in the write-error message
    int error;        // errno of the first failed write; 0 while none failed
    bool reported;
    std::size_t length;
    unsigned char buffer[output_buffer_size];
};

void output_start(output& out, std::FILE* stream, const char* what);
void output_write(output& out, const void* bytes, std::size_t count);
void output_text(output& out, const char* text);
void output_format(output& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Hands everything gathered so far on. False once a write has failed:
// then nothing more is written and the caller should stop working.
bool output_flush(output& out);

inline bool output_failed(const output& out)
{
    return out.error != 0;
}

inline void output_byte(output& out, unsigned char byte)
{
    if (out.length == output_buffer_size)
        output_flush(out);
    out.buffer[out.length++] = byte;
}

// Flushes and, when a write failed, writes the one line
//   <name><lead>write error on <what>: <reason><tail>
// to `err` (once, however often it is called). Returns 0, or 1 after a
// failed write. The stream itself stays open: it belongs to the caller.
int output_finish(output& out, const message_style& style, std::FILE* err);

// Input read through its stdio stream, so that whatever the caller already
// buffered or pushed back is read first.
struct input {
    std::FILE* stream;
    output* before_wait; // flushed before a read that may wait; may be null
    bool may_wait;       // the descriptor is a pipe, terminal or socket
    int error;           // errno of a read that failed; 0 at a clean end
};

void input_start(input& in, std::FILE* stream, output* before_wait);

// Up to `capacity` bytes: a whole block from a regular file, and from a
// pipe or terminal what has arrived (at least one byte). 0 at the end of
// the input or after a read error (then `in.error` is set).
std::size_t input_read(input& in, void* buffer, std::size_t capacity);

// Exactly `count` bytes unless the input ends or fails first.
std::size_t input_fill(input& in, void* buffer, std::size_t count);

// After a stdio read from `in.stream` came back short: true when it was
// only "not yet" (the stream is then ready to be read again), false at
// the end of the input or after an error (recorded in `in.error`).
bool input_again(input& in);

int input_byte_again(input& in);

// The next byte, or EOF at the end of the input or after an error.
inline int input_byte(input& in)
{
    int c = getc_unlocked(in.stream);
    return c != EOF ? c : input_byte_again(in);
}

// A line of at most `size` - 1 bytes into `line`, NUL-terminated, as fgets
// gives it, but never cut short by "not yet". False when nothing was read.
bool input_line(input& in, char* line, int size);
