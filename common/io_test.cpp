// SPDX-License-Identifier: GPL-2.0-or-later
// The I/O layer under the conditions of scripts and pipelines, tried
// through every program it serves. A condition is one row; one runner
// applies it to every program the row concerns. Faults in single calls
// come from fault_shim.cpp, loaded into the program with LD_PRELOAD.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "test_pfb.h"
#include "test_words.h"

namespace
{

const std::map<std::string, std::string> built = {
#include "suite_programs.inc"
    {"probe", IO_PROBE_PATH},
};

// What a program does, as far as the rows care.
enum : unsigned {
    reads_stdin = 1,
    reads_files = 2,
    reads_nothing = 4,
    anyone = 7,
    filter = 8,             // passes its output on before it waits for input
    names_read_errors = 16, // "read error on <what>: <reason>" in its style
    chatty = 32,            // writes messages by the thousand
    stdin_reader = reads_stdin | names_read_errors,
    stdin_filter = stdin_reader | filter,
    file_reader = reads_files | names_read_errors,
};

// A program as the rows run it, in a scratch directory holding `files`;
// the one named "-" is its standard input.
struct subject {
    const char* name;
    unsigned kind;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    const char* style; // its messages, "%s" for the text
    const char* what = "standard input";
    const char* argv0 = ""; // where its messages name it
};

std::string repeated(const std::string& piece, std::size_t size)
{
    std::string text;
    while (text.size() < size)
        text += piece;
    return text;
}

// Pages of five lines in reverse key order.
std::string many_pages()
{
    std::string input;
    for (int page = 0; input.size() < 300000; ++page) {
        input += "!" + std::to_string(page) + "\n";
        for (int i = 4; i >= 0; --i)
            input += "+ a \\.{k" + std::to_string(i) + "} " + std::to_string(page) + "\n";
    }
    return input;
}

// Header lines past the first 128 KiB, across the boundaries of reads.
std::string image()
{
    std::string raster(20 * 16, '\0');
    raster[10 * 20 + 19] = '\x80';
    return "P4\n" + repeated("# " + std::string(97, 'c') + "\n", 140000) + "160 16\n" + raster;
}

// `form` "  " is the plain one; an unknown one draws a message for each.
std::string entries(const std::string& form = "  ")
{
    std::string index;
    for (int i = 0; index.size() < 150000; ++i)
        index += "\\I" + form + "{key" + std::to_string(i) + "}, " + std::to_string(i) + ".\n";
    return index;
}

std::string table()
{
    constexpr std::uint32_t entries = 33000;
    std::string table = words({entries + 9, 0, 0, 1, 0, 0, 0, entries});
    for (std::uint32_t i = 0; i < entries; ++i)
        table += words({i});
    return table;
}

const std::string text = repeated(bytes("ab &U-4e2d; \xa4\xa4 &C3-21\0\n"), 300000);
const std::string title = "\\def\\title{T}\n";
const std::string font =
    pfb_segment(1, "%!\r") + pfb_segment(2, counting_bytes(140000)) + pfb_end();

const subject subjects[] = {
    {"probe", stdin_filter, {"copy"}, {{"-", text}}, "probe: %s."},
    {"pagesift", stdin_filter, {}, {{"-", many_pages()}}, "%s!"},
    {"entfiltb", stdin_filter, {}, {{"-", text}}, "entfiltb: %s"},
    {"entfiltj", stdin_filter, {}, {{"-", text}}, "entfiltj: %s"},
    {"entfilt", stdin_filter, {}, {{"-", text}}, "entfilt: %s"},
    {"inkfence", stdin_reader, {}, {{"-", image()}}, "inkfence: ERROR -- %s"},
    {"unidex", reads_files, {"a.tex"}, {{"a.tex", title}, {"a.idx", entries()}}, "unidex: %s"},
    {"unidex", chatty, {"m.tex"}, {{"m.tex", title}, {"m.idx", entries("xy")}}, "unidex: %s"},
    {"hexfont", file_reader, {"-v", "f.pfb", "f.pfa"}, {{"f.pfb", font}}, "hexfont: %s", "f.pfb"},
    {"xlatdump", file_reader, {"./t.ocp"}, {{"t.ocp", table()}}, "xlatdump: fatal: %s.", "./t.ocp"},
    {"stepcalc", reads_nothing, std::vector<std::string>(20000, "1"), {}, "stepcalc: %s"},
    {"modecalc", reads_nothing, {"=", "/dev/null"}, {}, "m: %s", "", "m"},
};

// The environment of a run with the fault library loaded. A wrapper (an
// emulator or a checker) would load it beneath itself: such runs are left
// out under one.
std::vector<std::string> faults(std::string setting)
{
    std::vector<std::string> env = {"LD_PRELOAD=" FAULT_SHIM_PATH, std::move(setting)};
#ifdef __SANITIZE_ADDRESS__
    // The sanitizer's runtime wants to be loaded first; here it comes second.
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                  ":verify_asan_link_order=0");
#endif
    return env;
}

bool left_out(const run_options& options)
{
    const char* wrapper = std::getenv("SUITE_RUN_WRAPPER");
    return !options.env.empty() && wrapper != nullptr && *wrapper != '\0';
}

std::string formatted(const char* format, const std::string& text)
{
    std::string s = format;
    std::size_t at = s.find("%s");
    return at == std::string::npos ? s : s.replace(at, 2, text);
}

// One hostile condition, the programs it concerns and what they must do
// under it: give what a plain run gives (message null), or stop with the
// message in their own style ("" for none) and the status, having written
// no more than a plain run would.
struct condition {
    const char* name;
    unsigned concerns;
    run_options change; // its input, when given, replaces the program's
    const char* message;
    int status;
    bool passed_on = false; // all output comes before the input ends
};

run_options merged(const subject& s, const run_options& change, const std::string& dir)
{
    run_options o = change;
    o.args = s.args;
    if (o.input.empty() && s.files.contains("-"))
        o.input = s.files.at("-");
    o.cwd = dir;
    o.argv0 = s.argv0;
    o.env.push_back("TEXMFCNF=" + dir);
    return o;
}

void run_under(const condition& c, const subject& s)
{
    scratch_dir dir;
    dir.write("texmf.cnf", "");
    for (const auto& [name, contents] : s.files)
        dir.write(name, contents);
    const std::string& path = built.at(s.name);
    run_result plain = run_program(path, merged(s, {.input = c.change.input}, dir.path()));
    run_case expected = {s.name, merged(s, c.change, dir.path()), plain.out, plain.err,
                         plain.status};
    if (c.passed_on) {
        expected.options.hold_input_until = plain.out.size();
        expected.options.hold_limit_ms = 5000;
    }
    run_result got = run_program(path, expected.options);
    if (c.message != nullptr) {
        ASSERT_TRUE(plain.out.starts_with(got.out)) << s.name << ": more than a plain run";
        expected.out = got.out;
        std::string message = formatted(c.message, s.what);
        expected.err = message.empty() ? "" : formatted(s.style, message) + "\n";
        expected.status = c.status;
    }
    expect_run(expected, got);
}

constexpr unsigned readers = reads_stdin | reads_files;
const char* const full = "/dev/full";
const char* const no_space = "write error on standard output: No space left on device";
const char* const bad_fd = "write error on standard output: Bad file descriptor";
const char* const read_eio = "read error on %s: Input/output error";
const std::string pages = "!1\n!2\n";

const condition conditions[] = {
    {"non-blocking input fed slowly",
     reads_stdin,
     {.nonblocking_input = true, .input_chunk = 40000, .input_pause_ms = 20}},
    {"non-blocking output read slowly",
     anyone | chatty,
     {.nonblocking_output = true, .output_pause_ms = 1}},
    {"every read interrupted once", readers, {.env = faults("FAULT_READ=EINTR,1,2")}},
    {"every read finds nothing yet once", readers, {.env = faults("FAULT_READ=EAGAIN,1,2")}},
    {"every write interrupted once", anyone | chatty, {.env = faults("FAULT_WRITE=EINTR,1,2")}},
    {"every write finds no room yet once",
     anyone | chatty,
     {.env = faults("FAULT_WRITE=EAGAIN,1,2")}},
    {"closed standard input", reads_files | reads_nothing, {.closed = {0}}},
    {"closed standard error", anyone, {.closed = {2}}},
    {"output passed on before waiting",
     filter,
     {.input = pages + std::string(10000, 'a')},
     nullptr,
     0,
     true},
    {"full output", anyone, {.stdout_path = full}, no_space, 1},
    // Only a program that stops at the failed write ends before the runner
    // gives up on it.
    {"full output, input held open",
     filter,
     {.stdout_path = full, .hold_input_until = 1, .hold_limit_ms = 60000, .timeout_ms = 30000},
     no_space,
     1},
    {"closed output", anyone, {.closed = {1}}, bad_fd, 1},
    {"directory as standard input",
     reads_stdin,
     {.stdin_path = "/"},
     "read error on standard input: Is a directory",
     1},
    {"first read fails", names_read_errors, {.env = faults("FAULT_READ=EIO,1,0")}, read_eio, 1},
    {"later read fails", names_read_errors, {.env = faults("FAULT_READ=EIO,2,0")}, read_eio, 1},
    // As `tail -f log | filter | head -c 1`: the input stays open, and the
    // program must end long before the runner gives up on it.
    {"output reader gone while waiting for input",
     filter,
     {.input = pages,
      .close_output_after = 1,
      .hold_input_until = SIZE_MAX,
      .hold_limit_ms = 60000,
      .timeout_ms = 5000},
     "",
     128 + SIGPIPE},
    {"output reader gone while waiting for input, SIGPIPE ignored",
     filter,
     {.input = pages,
      .close_output_after = 1,
      .sigpipe_ignored = true,
      .hold_input_until = SIZE_MAX,
      .hold_limit_ms = 60000,
      .timeout_ms = 5000},
     "write error on standard output: Broken pipe",
     1},
};

TEST(IoLayer, ConditionsHoldForEveryProgram)
{
    for (const condition& c : conditions) {
        SCOPED_TRACE(c.name);
        for (const subject& s : subjects)
            if ((s.kind & c.concerns) != 0 && built.contains(s.name) && !left_out(c.change))
                run_under(c, s);
    }
}

std::string box(const char* integers, const char* fractions)
{
    return std::string("%%BoundingBox: ") + integers + "\n%%HiResBoundingBox: " + fractions + "\n";
}

// Conditions that single programs meet in their own way: each row names
// the program it runs, in a directory holding the files below.
TEST(IoLayer, EachProgramInItsOwnWay)
{
    const std::string nospace = no_space, badfd = bad_fd;
    const std::string one = box("0 0 1 1", "0.000000 0.000000 1.000000 1.000000");
    const std::string xy = "unidex: `xy{a}' has unknown format!\n";
    const std::string head = "\\input unidexmac\n";
    const std::string kept = head + "\\I{kept}\\unskip, {\\sc OK}~2.\n\\fin\n";
    const char* unopened = "unidex: Couldn't open file %s for reading!";
    const run_case cases[] = {
        // stdio's bytes are flushed at the end; a stream never written to
        // is no failure.
        {"probe", {.args = {"printf", "hi\n"}}, "hi\n", "", 0},
        {"probe",
         {.args = {"printf", "hi\n"}, .stdout_path = full},
         "",
         "probe: " + nospace + ".\n",
         1},
        {"probe", {.args = {"printf", "hi\n"}, .closed = {1}}, "", "probe: " + badfd + ".\n", 1},
        {"probe", {.args = {"write"}, .closed = {1}}, "", "", 0},
        {"stepcalc", {.args = {"-x"}, .closed = {1}}, "", "stepcalc: x invalid option\n", 1},
        {"inkfence",
         {.args = {"-r", "0", "x"}, .closed = {1}},
         "",
         "inkfence: ERROR -- invalid resolution 0\n",
         1},
        {"inkfence",
         {.args = {"-h"}, .stdout_path = full},
         "",
         "inkfence: ERROR -- " + nospace + "\n",
         1},
        {"modecalc",
         {.args = {"--help"}, .stdout_path = full, .argv0 = "m"},
         "",
         "m: " + nospace + "\n",
         1},
        {"modecalc",
         {.args = {"--version"}, .stdout_path = full, .argv0 = "m"},
         "",
         "m: " + nospace + "\n",
         1},
        {"modecalc",
         {.args = {"u", "/dev/null"}, .stdout_path = full, .argv0 = "m"},
         "",
         "m: Invalid mode\n",
         1},
        {"modecalc",
         {.args = {"u+z", "f"}, .argv0 = "m", .closed = {1}},
         "",
         "m: Invalid mode.\n",
         1},
        {"modecalc",
         {.args = {"=", "/nonexistent"}, .argv0 = "m", .closed = {1}},
         "",
         "m: /nonexistent: No such file or directory\n",
         1},
        // A failed check or dump keeps its own message and status.
        {"pagesift", {.input = "x\n", .closed = {1}}, "", "missing '!'!\nx\n", 255},
        {"pagesift",
         {.input = "!1\nx\n", .closed = {1}},
         "",
         "missing '!'!\nx\n" + badfd + "!\n",
         255},
        {"pagesift",
         {.input = "!1\nx\n", .stdout_path = full},
         "",
         "missing '!'!\nx\n" + nospace + "!\n",
         255},
        {"xlatdump",
         {.args = {"./cut.ocp"}, .stdout_path = full},
         "",
         "xlatdump: fatal: Unexpected end of file.\n",
         1},
        // Claims more entries than it holds: only a dump that reads on
        // after its output is lost gets to the end of it.
        {"xlatdump",
         {.args = {"./long.ocp"}, .stdout_path = full},
         "",
         "xlatdump: fatal: " + nospace + ".\n",
         1},
        // Every entry draws a message as it is written: the writing stops
        // at the first write that fails.
        {"unidex",
         {.args = {"u.tex"}, .stdout_path = full},
         "",
         xy + "unidex: " + nospace + "\n",
         1},
        {"unidex", {.args = {"u.tex"}, .closed = {1}}, "", xy + "unidex: " + badfd + "\n", 1},
        {"unidex",
         {.args = {"u.tex"}, .closed = {0}},
         head + "\\I{a}\\unskip, {\\sc T}~1.\n\\I{b}\\unskip, {\\sc T}~2.\n\\fin\n",
         xy + "unidex: `xy{b}' has unknown format!\n",
         0},
        // A page goes out once the next page line has come.
        {"pagesift",
         {.input = "!1\n+ a \\.{c}\n+ b \\.{b}\n!2\n",
          .hold_input_until = 30,
          .hold_limit_ms = 5000},
         "b \\.{b}\na \\.{c}\n\\donewithpage1\n\\donewithpage2\n",
         "",
         0},
        // A NUL in a line whose end comes in a later piece changes nothing.
        {"pagesift",
         {.input = bytes("!1\n+ a \\.{k}\0x") + "y\n",
          .nonblocking_input = true,
          .input_chunk = 15,
          .input_pause_ms = 50},
         bytes("a \\.{k}\0xy\n\\donewithpage1\n"),
         "",
         0},
        {"inkfence",
         {.input = bytes("P4\0x\nP4\n8 1\n\x80"),
          .nonblocking_input = true,
          .input_chunk = 4,
          .input_pause_ms = 50},
         one,
         "",
         0},
        // No file opened lands on a closed standard descriptor.
        {"inkfence", {.args = {"a.pbm"}, .closed = {0}}, one, "", 0},
        {"inkfence", {.args = {"a.pbm"}, .closed = {0, 2}}, one, "", 0},
        // A file that opens but cannot be read; one that fails midway gives
        // the box of the rows read before.
        {"inkfence",
         {.args = {"."}},
         "",
         "inkfence: ERROR -- read error on .: Is a directory\n",
         1},
        {"inkfence",
         {.args = {"tall.pbm"}, .env = faults("FAULT_READ=EIO,2,0")},
         box("0 199999 1 200000", "0.000000 199999.000000 1.000000 200000.000000"),
         "inkfence: ERROR -- read error on tall.pbm: Input/output error\n",
         1},
        {"hexfont", {.args = {".", "x.pfa"}}, "", "hexfont: read error on .: Is a directory\n", 1},
        // unidex takes such a file for one that cannot be opened, and goes on.
        {"unidex", {.args = {"d.tex", "ok.tex"}}, kept, formatted(unopened, "d.idx") + "\n", 0},
        {"unidex", {.args = {"e.tex", "ok.tex"}}, kept, formatted(unopened, "e.tex") + "\n", 0},
        {"unidex",
         {.args = {"ok.tex"}, .env = faults("FAULT_READ=EIO,1,0")},
         head + "\\fin\n",
         formatted(unopened, "ok.tex") + "\n",
         0},
#ifndef __SANITIZE_ADDRESS__
        // The first allocation is the first file's stream.
        {"unidex",
         {.args = {"u.tex", "ok.tex"}, .env = faults("FAULT_MALLOC=ENOMEM,1,0")},
         "",
         "unidex: Not enough room for strings!\n",
         255},
#endif
    };
    scratch_dir dir;
    dir.write("a.pbm", bytes("P4\n8 1\n\x80"));
    dir.write("tall.pbm", "P4\n8 200000\n\x80" + std::string(199999, '\0'));
    dir.write("u.tex", title);
    dir.write("u.idx", "\\Ixy{a}, 1.\n\\Ixy{b}, 2.\n");
    dir.write("ok.tex", "\\def\\title{OK}\n");
    dir.write("ok.idx", "\\I  {kept}, 2.\n");
    dir.write("d.tex", "\\def\\title{D}\n");
    dir.write("d.idx/x", "");
    dir.write("e.tex/x", "");
    dir.write("cut.ocp", header_only.substr(0, 27));
    dir.write("long.ocp", words({9, 0, 0, 1, 0, 0, 0, 0x7fffffff}) + table());
    dir.write("texmf.cnf", "");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        run_case c = cases[i];
        c.options.cwd = dir.path();
        c.options.env.push_back("TEXMFCNF=" + dir.path());
        SCOPED_TRACE("row " + std::to_string(i));
        if (built.contains(c.name) && !left_out(cases[i].options))
            expect_run(c, run_program(built.at(c.name), c.options));
    }
}

// A file opened while a standard descriptor is closed must not take its
// place: the trace and the message would land in the file.
TEST(IoLayer, NoFileLandsOnAClosedStandardDescriptor)
{
    const std::vector<std::vector<int>> closings = {{0}, {1}, {2}, {0, 1}, {0, 2}, {0, 1, 2}};
    for (const std::vector<int>& closed : closings) {
        scratch_dir dir;
        run_program(IO_PROBE_PATH, {.args = {"open", "f"}, .cwd = dir.path(), .closed = closed});
        EXPECT_EQ(dir.read("f"), "data") << closed.size() << " closed, first " << closed[0];
    }
}

TEST(RunProgram, FeedsInputAndRunsInScratchDirectory)
{
    scratch_dir dir;
    dir.write("sub/a.txt", bytes("x\0y"));
    EXPECT_EQ(dir.read("sub/a.txt"), bytes("x\0y"));
    run_result r =
        run_program("/bin/sh", {.args = {"-c", "cat sub/a.txt; cat; echo err >&2; exit 3"},
                                .input = std::string(200000, 'z'),
                                .cwd = dir.path()});
    EXPECT_EQ(r.out, bytes("x\0y") + std::string(200000, 'z'));
    EXPECT_EQ(r.err, "err\n");
    EXPECT_EQ(r.status, 3);
}

} // namespace
