// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a built program as a child process for end-to-end tests: given
// arguments, bytes on standard input and a working directory, it gives back
// standard output, standard error and the exit status, to be compared byte
// for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

struct run_result {
    std::string out;
    std::string err;
    int status = -1; // exit status, or 128 + signal number when killed
    bool timed_out = false;
    // With hold_input_until: the output asked for came while the input
    // was still open.
    bool output_before_eof = false;
};

struct run_options {
    std::vector<std::string> args;
    std::string input;
    std::string cwd;              // empty: the test's own working directory
    std::vector<std::string> env; // extra NAME=VALUE entries
    std::string stdin_path;       // non-empty: stdin comes from this file, not `input`
    std::string stdout_path;      // non-empty: stdout goes to this file, not captured
    std::string argv0;            // empty: the program path

    // Hostile conditions. Descriptors among 0, 1 and 2 to close in the child.
    std::vector<int> closed;
    bool nonblocking_input = false;     // the child's end of the stdin pipe
    bool nonblocking_output = false;    // the child's ends of the stdout and stderr pipes
    std::size_t input_chunk = 0;        // feed stdin this many bytes at a time
    int input_pause_ms = 0;             // between those pieces
    int output_pause_ms = 0;            // read stdout and stderr slowly: 4096 bytes, then pause
    std::size_t close_output_after = 0; // then stop reading stdout, as `head -c` does
    bool sigpipe_ignored = false;
    // Keeps stdin open after the input was written until this many bytes
    // of output have come (or hold_limit_ms passed), then closes it.
    std::size_t hold_input_until = 0;
    int hold_limit_ms = 10000;
    int timeout_ms = 120000; // then the child is killed: only a hang gets there
};

run_result run_program(const std::string& program, const run_options& options);

// One row of a table-driven end-to-end test: how the program is run and
// what must come back, byte for byte. A row that leaves out the messages
// and the status expects none and success.
struct run_case {
    std::string name;
    run_options options;
    std::string out;
    std::string err;
    int status = 0;
};

// Compares a run with its row, naming the row in every failure. A row
// that holds the input open until output it expects has come wants that
// output before the end of the input.
void expect_run(const run_case& expected, const run_result& got);

// Runs program for every row and compares; a row without a working
// directory of its own runs in cwd.
void expect_runs(const std::string& program, const std::vector<run_case>& cases,
                 const std::string& cwd = {});

// A test that needs a program or file from outside the suite fails when
// it is missing, naming the package that `scripts/deps.sh test` installs.
// Use as ASSERT_TRUE(installed(...)).
bool installed(const char* path, const char* package);

// A fresh temporary directory, removed with everything in it when the
// test ends, also when an assertion fails.
class scratch_dir
{
  public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;

    const std::string& path() const
    {
        return path_;
    }
    std::string file(std::string_view name) const;                   // full path of name inside
    void write(std::string_view name, std::string_view bytes) const; // makes parent folders
    std::string read(std::string_view name) const;
    bool exists(std::string_view name) const;

    // Runs program with this directory as its working directory.
    run_result run(const std::string& program, std::vector<std::string> args,
                   std::string input = {}) const;

  private:
    std::string path_;
};

// Bytes of a string literal that may hold NULs: bytes("a\0b").
template <std::size_t N> std::string bytes(const char (&literal)[N])
{
    return std::string(literal, N - 1);
}
