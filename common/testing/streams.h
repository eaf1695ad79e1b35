// SPDX-License-Identifier: GPL-2.0-or-later
// Streams for calling a program's core in-process, as the unit tests and
// fuzz targets do: input from given bytes, output caught in memory.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

// Catches what a core writes; text() gives it back.
class captured_output
{
  public:
    captured_output() : stream_(open_memstream(&data_, &size_)) {}
    ~captured_output()
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
        std::free(data_);
    }
    captured_output(const captured_output&) = delete;
    captured_output& operator=(const captured_output&) = delete;

    std::FILE* stream() const
    {
        return stream_;
    }
    std::string text()
    {
        std::fflush(stream_);
        return std::string(data_, size_);
    }

  private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* stream_;
};

// Reads the given bytes. A temporary file rather than a memory buffer, so
// that it has a descriptor like real input and may be empty.
class input_bytes
{
  public:
    explicit input_bytes(std::string_view bytes) : stream_(std::tmpfile())
    {
        if (stream_ != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), stream_);
            std::rewind(stream_);
        }
    }
    ~input_bytes()
    {
        if (stream_ != nullptr)
            std::fclose(stream_);
    }
    input_bytes(const input_bytes&) = delete;
    input_bytes& operator=(const input_bytes&) = delete;

    std::FILE* stream() const
    {
        return stream_;
    }

  private:
    std::FILE* stream_;
};
