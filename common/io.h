// SPDX-License-Identifier: GPL-2.0-or-later
// The suite's one way to read its input, write its output and check at exit.
// Every program runs in scripts and pipelines it does not control: standard
// descriptors may be closed, pipes may be slow or non-blocking, disks fill
// up. The rules for all of that live here, once:
//   - no file a program opens lands on a closed standard descriptor;
//   - "not yet" (EAGAIN, EINTR) means wait and go on, never the end, and
//     never loses or moves a byte;
//   - a read that fails is never the end of the input: it is reported;
//   - a filter passes on what it has before it waits for more input, and
//     stops waiting once the reader of its output has gone;
//   - the first write that fails is remembered, the program stops working
//     and says so once, in its own message style;
//   - a stream that was never written to is not a write failure.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string_view>

// How a program words its messages: <name><lead>message<tail>.
struct message_style {
    const char* name; // may be "", and may be set once the invoked name is known
    const char* lead; // ": ", ": ERROR -- ", ": fatal: ", or ""
    const char* tail; // "", "!" or "."
};

// The style of a message that carries its own form (a usage line, a
// banner, one that names a file first): the message as it is.
inline constexpr message_style bare_style = {"", "", ""};

// Every message of every program is written here, and nowhere else:
//   <name><lead>text<tail>
// and a line feed, in one write while it fits in message_max bytes (as
// one fprintf to an unbuffered stream would do it), then `quoted` byte for
// byte, in a write of its own, for a message that shows the input line it
// is about. `text` may hold line feeds of its own. As for `output`, a
// write that is interrupted or finds no room yet is made again.
inline constexpr std::size_t message_max = 4096;
void write_message(std::FILE* err, const message_style& style, std::string_view text,
                   std::string_view quoted = {});

// Reports and goes on: `format` and its arguments as the text of one
// message.
void report(std::FILE* err, const message_style& style, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Reports and gives back `status`, so that a run ends with `return fail(...)`.
int fail(int status, std::FILE* err, const message_style& style, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed, opened
// so that every use fails as the closed descriptor would (write-only for
// 0, read-only for 1 and 2). Called first thing in main.
void prepare_standard_descriptors();

// Flushes and closes standard output at the end of a run and returns the
// exit status: `status`, or 1 when it was 0 and bytes written to standard
// output, through stdio or an `output`, were lost (after one message on
// standard error in `style`). A standard output that was closed and never
// written to is no failure.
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

// Large next to the rows of an image or the lines of a text, so that a
// file comes in a few large reads: on the `make bench` row "inkfence |
// page.pbm (200 MB)" a run took 0.037 s with a buffer this size, and 0.047 s
// with stdio's own (1.27x; release builds of both alternated 31 times,
// medians of CPU time).
inline constexpr std::size_t input_buffer_size = 128 * 1024;

// Input read into a buffer of the layer's own with read(2) on the stream's
// descriptor; a stream without one (an in-memory one) is read with fread.
// Nothing else reads the stream, so a stream handed over must have nothing
// buffered yet, as standard input at the start of main never has. Lines
// come back with their length, so a NUL byte is data like any other, and
// how the bytes arrive never changes what is read. With its buffer it is
// too large for a stack frame: it lives in static storage.
struct input {
    std::FILE* stream;
    const char* what;    // named in the read-error message
    int fd;              // -1: read with fread
    output* before_wait; // flushed before a read that may wait; may be null
    int watched;         // before_wait's pipe or socket, watched while waiting; or -1
    bool may_wait;       // the descriptor is a pipe, terminal or socket
    bool ended;          // a read found the end of the input
    int error;           // errno of a read that failed; 0 while none failed
    bool reported;
    std::size_t next; // the first byte of buffer not yet taken
    std::size_t end;  // one past the last byte read into buffer
    unsigned char buffer[input_buffer_size];
};

// When before_wait is given and its stream is a pipe or socket whose
// reader goes away while the input is waited for, the program ends as a
// write to it would end it: by SIGPIPE, or, where that is ignored, with
// the output failed (EPIPE) and the input ending there.
void input_start(input& in, std::FILE* stream, const char* what, output* before_wait);

// The bytes at hand, reading when there are none: `*bytes` points at them
// in the buffer until the next read, and they count as taken. 0 at the end
// of the input or after a read error.
std::size_t input_block(input& in, const unsigned char** bytes);

// Up to `capacity` bytes: what the buffer holds, or else one read's worth
// (a whole block from a regular file, what has arrived from a pipe). 0 at
// the end of the input or after a read error (then `in.error` is set).
std::size_t input_read(input& in, void* buffer, std::size_t capacity);

// Exactly `count` bytes unless the input ends or fails first.
std::size_t input_fill(input& in, void* buffer, std::size_t count);

int input_byte_refill(input& in);

// The next byte, or EOF at the end of the input or after a read error.
inline int input_byte(input& in)
{
    return in.next < in.end ? in.buffer[in.next++] : input_byte_refill(in);
}

// The next line with its newline, or its first `limit` bytes when it is
// longer (limit <= input_buffer_size); the rest comes as the next line.
// Valid until the next read from `in`. Empty at the end of the input, and
// after a read error, which drops the part of the line read before it.
// More input is read only while the bytes at hand hold no whole line.
std::string_view input_line(input& in, std::size_t limit);

// Writes, once a read has failed, the one line
//   <name><lead>read error on <what>: <reason><tail>
// to `err` (once, however often it is called). Returns 0, or 1 after a
// failed read.
int input_finish(input& in, const message_style& style, std::FILE* err);
