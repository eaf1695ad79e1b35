// SPDX-License-Identifier: GPL-2.0-or-later
#include "io.h"

#include <fcntl.h>
#include <poll.h>
#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Bytes the stream holds that have been read from its descriptor but not
// yet by the program, pushed-back ones included. The C library offers no
// call for it; these are the fields its own getc reads, and the flag it
// sets while pushed-back bytes are served from a separate area.
std::size_t stream_buffered(std::FILE* stream)
{
#if defined(__GLIBC__)
    constexpr int in_backup = 0x100;
    std::size_t count = static_cast<std::size_t>(stream->_IO_read_end - stream->_IO_read_ptr);
    if ((stream->_flags & in_backup) != 0)
        count += static_cast<std::size_t>(stream->_IO_save_end - stream->_IO_save_base);
    return count;
#else
    (void)stream;
    return 0;
#endif
}

void write_all(output& out, const unsigned char* bytes, std::size_t count)
{
    int fd = fileno(out.stream);
    if (fd < 0) {
        if (std::fwrite(bytes, 1, count, out.stream) != count || std::fflush(out.stream) != 0)
            out.error = errno != 0 ? errno : EIO;
        return;
    }
    // Whatever went into the stream through stdio goes first.
    if (std::fflush(out.stream) != 0) {
        out.error = errno != 0 ? errno : EIO;
        return;
    }
    while (count > 0) {
        ssize_t done = write(fd, bytes, count);
        if (done >= 0) {
            bytes += done;
            count -= static_cast<std::size_t>(done);
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_for(fd, POLLOUT);
        } else {
            out.error = errno;
            return;
        }
    }
}

void report_write_error(const message_style& style, const char* what, int error, std::FILE* err)
{
    std::fprintf(err, "%s%swrite error on %s: %s%s\n", style.name, style.lead, what,
                 error != 0 ? std::strerror(error) : "I/O error", style.tail);
}

} // namespace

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
    // As careful tools do: a close fails only when bytes were lost, or
    // when it fails for a reason other than a descriptor that was closed
    // all along.
    bool lost = std::ferror(stdout) != 0 || __fpending(stdout) != 0;
    errno = 0;
    int closed = std::fclose(stdout);
    int error = errno;
    if (lost || (closed != 0 && error != EBADF)) {
        if (!stdout_reported)
            report_write_error(style, "standard output", error, stderr);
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
        write_all(out, out.buffer, out.length);
    out.length = 0;
    return out.error == 0;
}

void output_write(output& out, const void* bytes, std::size_t count)
{
    const unsigned char* next = static_cast<const unsigned char*>(bytes);
    if (count >= output_buffer_size) {
        // Large pieces go straight through, after what came before them.
        if (output_flush(out))
            write_all(out, next, count);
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
        report_write_error(style, out.what, out.error, err);
        out.reported = true;
        if (out.stream == stdout)
            stdout_reported = true;
    }
    return 1;
}

void input_start(input& in, std::FILE* stream, output* before_wait)
{
    in.stream = stream;
    in.before_wait = before_wait;
    in.error = 0;
    int fd = fileno(stream);
    struct stat info;
    in.may_wait = fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode));
}

bool input_again(input& in)
{
    if (!std::ferror(in.stream))
        return false;
    int error = errno;
    if (!is_not_yet(error)) {
        in.error = error;
        return false;
    }
    std::clearerr(in.stream);
    if (error != EINTR)
        wait_for(fileno(in.stream), POLLIN);
    return true;
}

int input_byte_again(input& in)
{
    int c = EOF;
    while (input_again(in) && (c = getc_unlocked(in.stream)) == EOF) {
    }
    return c;
}

std::size_t input_read(input& in, void* buffer, std::size_t capacity)
{
    if (capacity == 0)
        return 0;
    if (!in.may_wait) {
        std::size_t got;
        while ((got = std::fread(buffer, 1, capacity, in.stream)) == 0 && input_again(in)) {
        }
        return got;
    }
    std::size_t ready = stream_buffered(in.stream);
    if (ready > 0)
        return std::fread(buffer, 1, ready < capacity ? ready : capacity, in.stream);
    // The read below may wait for a long time: whatever is ready to go
    // out goes now, so that a filter keeps pace with its input.
    if (in.before_wait != nullptr)
        output_flush(*in.before_wait);
    int fd = fileno(in.stream);
    for (;;) {
        ssize_t got = read(fd, buffer, capacity);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_for(fd, POLLIN);
        } else if (errno != EINTR) {
            in.error = errno;
            return 0;
        }
    }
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

bool input_line(input& in, char* line, int size)
{
    int length = 0;
    // A line may begin with a NUL byte, so its length does not tell
    // whether anything was read.
    bool any = false;
    for (;;) {
        bool got = std::fgets(line + length, size - length, in.stream) != nullptr;
        if (got) {
            any = true;
            length += static_cast<int>(std::strlen(line + length));
        }
        // A line cut short by "not yet" is read on where it stopped.
        bool whole = (got && !std::ferror(in.stream)) ||
                     (length > 0 && (line[length - 1] == '\n' || length == size - 1));
        if (whole || !input_again(in))
            return any;
    }
}
