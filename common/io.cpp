// SPDX-License-Identifier: GPL-2.0-or-later
#include "io.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace
{

// Set once a write-error message has been given for standard output, so
// that the exit check does not give a second one.
bool stdout_reported;

bool is_not_yet(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

// Waits until the descriptor can be read or written; a descriptor that
// came back with EAGAIN is non-blocking, and polling it is the only way
// to wait without spinning.
void wait_for(int fd, short events)
{
    pollfd entry = {fd, events, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {
    }
}

// Hands the bytes to the stream's descriptor, after whatever went into the
// stream through stdio; a stream without a descriptor (an in-memory one)
// gets fwrite. stdio would drop bytes on EINTR or EAGAIN, so it is never
// the one to write to a descriptor. 0, or the errno of the write that failed.
int write_all(std::FILE* stream, const void* bytes, std::size_t count)
{
    int fd = fileno(stream);
    if (fd < 0) {
        if (std::fwrite(bytes, 1, count, stream) != count || std::fflush(stream) != 0)
            return errno != 0 ? errno : EIO;
        return 0;
    }
    if (std::fflush(stream) != 0)
        return errno != 0 ? errno : EIO;
    const char* next = static_cast<const char*>(bytes);
    while (count > 0) {
        ssize_t done = write(fd, next, count);
        if (done >= 0) {
            next += done;
            count -= static_cast<std::size_t>(done);
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_for(fd, POLLOUT);
        } else if (errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

// `action` is "read" or "write".
void report_error(const message_style& style, const char* action, const char* what, int error,
                  std::FILE* err)
{
    report(err, style, "%s error on %s: %s", action, what,
           error != 0 ? std::strerror(error) : "I/O error");
}

// Appends `text` to the message being built, as far as it fits.
std::size_t append(char* message, std::size_t length, std::string_view text)
{
    std::size_t count = std::min(text.size(), message_max - length);
    std::memcpy(message + length, text.data(), count);
    return length + count;
}

void write_formatted(std::FILE* err, const message_style& style, const char* format,
                     std::va_list args)
{
    char text[message_max];
    std::va_list again;
    va_copy(again, args);
    int length = std::vsnprintf(text, sizeof text, format, args);
    if (length >= 0 && static_cast<std::size_t>(length) < sizeof text) {
        write_message(err, style, std::string_view(text, static_cast<std::size_t>(length)));
    } else if (length >= 0) {
        // Longer than any message the suite words: written by the same
        // writer, which gives it in pieces.
        char* whole = nullptr;
        int whole_length = vasprintf(&whole, format, again);
        if (whole_length >= 0)
            write_message(err, style,
                          std::string_view(whole, static_cast<std::size_t>(whole_length)));
        std::free(whole);
    }
    va_end(again);
}

// A write to a pipe whose reader has gone ends the program by SIGPIPE, or,
// where that signal is ignored or blocked, fails with EPIPE. Nothing is
// written here, so the signal is raised as the kernel would raise it.
void reader_gone(output& out)
{
    raise(SIGPIPE);
    if (out.error == 0)
        out.error = EPIPE;
}

// Waits until the input can be read, watching the output it passes on to.
// False when that output's reader has gone and the program lives on.
bool wait_for_input(input& in)
{
    // A negative descriptor is left out by poll.
    pollfd entries[2] = {{in.fd, POLLIN, 0}, {in.watched, 0, 0}};
    for (;;) {
        if (poll(entries, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return true; // the read says what is wrong
        }
        if ((entries[1].revents & POLLNVAL) != 0)
            entries[1].fd = -1;
        if ((entries[1].revents & (POLLERR | POLLHUP)) != 0) {
            reader_gone(*in.before_wait);
            in.ended = true;
            return false;
        }
        if (entries[0].revents != 0)
            return true;
    }
}

// Reads what comes next into the buffer after the bytes it holds. False at
// the end of the input or after a read error: nothing was added then.
bool refill(input& in)
{
    if (in.ended || in.error != 0)
        return false;
    unsigned char* to = in.buffer + in.end;
    std::size_t room = input_buffer_size - in.end;
    if (in.fd < 0) {
        for (;;) {
            std::size_t got = std::fread(to, 1, room, in.stream);
            if (got > 0) {
                in.end += got;
                return true;
            }
            if (!std::ferror(in.stream)) {
                in.ended = true;
                return false;
            }
            if (!is_not_yet(errno)) {
                in.error = errno != 0 ? errno : EIO;
                return false;
            }
            std::clearerr(in.stream);
        }
    }
    // The read below may wait for a long time: whatever is ready to go
    // out goes now, so that a filter keeps pace with its input.
    if (in.may_wait) {
        if (in.before_wait != nullptr)
            output_flush(*in.before_wait);
        if (in.watched >= 0 && !wait_for_input(in))
            return false;
    }
    for (;;) {
        ssize_t got = read(in.fd, to, room);
        if (got > 0) {
            in.end += static_cast<std::size_t>(got);
            return true;
        }
        if (got == 0) {
            in.ended = true;
            return false;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait_for_input(in))
                return false;
        } else if (errno != EINTR) {
            in.error = errno;
            return false;
        }
    }
}

// True when bytes are at hand, reading when there are none.
bool at_hand(input& in)
{
    if (in.next < in.end)
        return true;
    in.next = 0;
    in.end = 0;
    return refill(in);
}

} // namespace

void write_message(std::FILE* err, const message_style& style, std::string_view text,
                   std::string_view quoted)
{
    char message[message_max];
    std::size_t length = append(message, 0, style.name);
    length = append(message, length, style.lead);
    length = append(message, length, text);
    length = append(message, length, style.tail);
    length = append(message, length, "\n");
    // Nothing is left to tell of a message that cannot be written.
    if (length < message_max) {
        write_all(err, message, length);
    } else {
        for (std::string_view piece : {std::string_view(style.name), std::string_view(style.lead),
                                       text, std::string_view(style.tail), std::string_view("\n")})
            write_all(err, piece.data(), piece.size());
    }
    if (!quoted.empty())
        write_all(err, quoted.data(), quoted.size());
}

void report(std::FILE* err, const message_style& style, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    write_formatted(err, style, format, args);
    va_end(args);
}

int fail(int status, std::FILE* err, const message_style& style, const char* format, ...)
{
    std::va_list args;
    va_start(args, format);
    write_formatted(err, style, format, args);
    va_end(args);
    return status;
}

void prepare_standard_descriptors()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is taken, which is this one.
        int null = open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
        if (null != fd) {
            // Without /dev/null the next file opened would land here.
            std::_Exit(1);
        }
    }
}

int finish_program(int status, const message_style& style)
{
    // What stdio still holds goes now; only a flush that fails loses it.
    // After a good flush a close that fails with EBADF lost nothing: the
    // descriptor was closed all along and the stream never written to.
    errno = 0;
    bool lost = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    int error = errno;
    errno = 0;
    if (std::fclose(stdout) != 0 && errno != EBADF) {
        lost = true;
        if (error == 0)
            error = errno;
    }
    if (lost) {
        if (!stdout_reported)
            report_error(style, "write", "standard output", error, stderr);
        stdout_reported = true;
        if (status == 0)
            status = 1;
    }
    return status;
}

void output_start(output& out, std::FILE* stream, const char* what)
{
    out.stream = stream;
    out.what = what;
    out.error = 0;
    out.reported = false;
    out.length = 0;
}

bool output_flush(output& out)
{
    if (out.length != 0 && out.error == 0)
        out.error = write_all(out.stream, out.buffer, out.length);
    out.length = 0;
    return out.error == 0;
}

void output_write(output& out, const void* bytes, std::size_t count)
{
    const unsigned char* next = static_cast<const unsigned char*>(bytes);
    if (count >= output_buffer_size) {
        // Large pieces go straight through, after what came before them.
        if (output_flush(out))
            out.error = write_all(out.stream, next, count);
        return;
    }
    if (output_buffer_size - out.length < count)
        output_flush(out);
    std::memcpy(out.buffer + out.length, next, count);
    out.length += count;
}

void output_text(output& out, const char* text)
{
    output_write(out, text, std::strlen(text));
}

void output_format(output& out, const char* format, ...)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::size_t room = output_buffer_size - out.length;
        std::va_list args;
        va_start(args, format);
        int length =
            std::vsnprintf(reinterpret_cast<char*>(out.buffer + out.length), room, format, args);
        va_end(args);
        if (length < 0)
            return;
        if (static_cast<std::size_t>(length) < room) {
            out.length += static_cast<std::size_t>(length);
            return;
        }
        output_flush(out);
    }
    // Longer than the whole buffer: no format of the suite comes near it.
    std::va_list args;
    va_start(args, format);
    char* text = nullptr;
    int length = vasprintf(&text, format, args);
    va_end(args);
    if (length >= 0)
        output_write(out, text, static_cast<std::size_t>(length));
    std::free(text);
}

int output_finish(output& out, const message_style& style, std::FILE* err)
{
    if (output_flush(out))
        return 0;
    if (!out.reported) {
        report_error(style, "write", out.what, out.error, err);
        out.reported = true;
        if (out.stream == stdout)
            stdout_reported = true;
    }
    return 1;
}

void input_start(input& in, std::FILE* stream, const char* what, output* before_wait)
{
    in.stream = stream;
    in.what = what;
    in.fd = fileno(stream);
    in.before_wait = before_wait;
    in.watched = -1;
    in.ended = false;
    in.error = 0;
    in.reported = false;
    in.next = 0;
    in.end = 0;
    struct stat info;
    in.may_wait = in.fd >= 0 && (fstat(in.fd, &info) != 0 || !S_ISREG(info.st_mode));
    // Only a pipe or socket tells when its reader has gone.
    int out_fd = before_wait != nullptr ? fileno(before_wait->stream) : -1;
    if (out_fd >= 0 && fstat(out_fd, &info) == 0 &&
        (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)))
        in.watched = out_fd;
}

std::size_t input_block(input& in, const unsigned char** bytes)
{
    if (!at_hand(in))
        return 0;
    *bytes = in.buffer + in.next;
    std::size_t count = in.end - in.next;
    in.next = in.end;
    return count;
}

std::size_t input_read(input& in, void* buffer, std::size_t capacity)
{
    if (capacity == 0 || !at_hand(in))
        return 0;
    std::size_t count = std::min(capacity, in.end - in.next);
    std::memcpy(buffer, in.buffer + in.next, count);
    in.next += count;
    return count;
}

std::size_t input_fill(input& in, void* buffer, std::size_t count)
{
    unsigned char* next = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        std::size_t got = input_read(in, next + done, count - done);
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

int input_byte_refill(input& in)
{
    return at_hand(in) ? in.buffer[in.next++] : EOF;
}

std::string_view input_line(input& in, std::size_t limit)
{
    std::size_t searched = 0; // bytes at hand already known to hold no newline
    for (;;) {
        const char* start = reinterpret_cast<const char*>(in.buffer + in.next);
        std::size_t held = in.end - in.next;
        std::size_t span = std::min(held, limit);
        const void* newline = std::memchr(start + searched, '\n', span - searched);
        if (newline != nullptr || span == limit) {
            std::size_t length =
                newline != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1
                    : span;
            in.next += length;
            return std::string_view(start, length);
        }
        // The part of the line at hand moves to the front, where the line
        // can grow to its limit.
        std::memmove(in.buffer, start, held);
        in.next = 0;
        in.end = held;
        searched = held;
        if (!refill(in)) {
            in.next = in.end;
            // Empty but never null, so that callers may copy it as it is.
            return std::string_view(reinterpret_cast<const char*>(in.buffer),
                                    in.error != 0 ? 0 : held);
        }
    }
}

int input_finish(input& in, const message_style& style, std::FILE* err)
{
    if (in.error == 0)
        return 0;
    if (!in.reported)
        report_error(style, "read", in.what, in.error, err);
    in.reported = true;
    return 1;
}
