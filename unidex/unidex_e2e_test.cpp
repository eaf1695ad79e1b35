// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end tests: documents and index files laid out in a scratch
// directory, the built program run on them, and standard output, standard
// error and the exit status compared byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run_program.h"

namespace
{

const std::string head = "\\input unidexmac\n";
const std::string fin = "\\fin\n";

// A source file with a title line and the index file named after it.
void add_document(const scratch_dir& dir, const std::string& stem, const std::string& title,
                  const std::string& index)
{
    dir.write(stem + ".tex", "\\input macros\n\\def\\title{" + title + "}\n\\bye\n");
    dir.write(stem + ".idx", index);
}

run_result run(const scratch_dir& dir, std::vector<std::string> args)
{
    return dir.run(UNIDEX_PATH, std::move(args));
}

} // namespace

// Which documents are read, in which order, and what their titles are.
TEST(Unidex, Documents)
{
    scratch_dir dir;
    add_document(dir, "one", "First Book",
                 "\\I  {zebra}, 12.\n\\I  {apple}, 3.\n\\I  {zebra}, 40.\n");
    add_document(dir, "two", "Second", "\\I  {mango}, 7.\n\\I  {zebra}, 1.\n");
    add_document(dir, "three", "", "\\I  {apple}, 99.\n");
    // No title line: a message, and the prefix still comes with an empty title.
    dir.write("none.tex", "\\def\\titlex{no}\n \\def\\title{indented}\n");
    dir.write("none.idx", "\\I  {a}, 1.\n");
    // Only the first title line counts; one without "}" keeps its newline.
    dir.write("open.tex", "\\def\\title{Open ended\n\\def\\title{Second}\n");
    dir.write("open.idx", "\\I  {b}, 2.\n");
    // A title longer than one piece is cut at the end of the piece.
    dir.write("long.tex", "\\def\\title{" + std::string(120, 'x') + "}\n");
    dir.write("long.idx", "\\I  {c}, 3.\n");
    dir.write("empty.tex", "");
    dir.write("empty.idx", "\\I  {d}, 4.\n");
    // A title line without "}" keeps what one piece of the line holds: its
    // newline only when the newline fits in the same piece.
    dir.write("full.tex", "\\def\\title{" + std::string(88, 'x') + "\n\\def\\title{No}\n");
    dir.write("full.idx", "\\I  {a}, 1.\n");
    dir.write("fits.tex", "\\def\\title{" + std::string(87, 'y') + "\n");
    dir.write("fits.idx", "\\I  {b}, 2.\n");
    dir.write("endless.tex", "\\def\\title{" + std::string(1 << 20, 'z'));
    dir.write("endless.idx", "\\I  {c}, 3.\n");
    // The index exists, but without its source file it is not read.
    dir.write("gone.idx", "\\I  {lost}, 1.\n");
    dir.write("lonely.tex", "\\def\\title{L}\n");
    add_document(dir, "ok", "OK", "\\I  {kept}, 2.\n");
    // Names too short to name an index; three characters are replaced whole.
    dir.write("ab", "\\def\\title{Short}\n");
    dir.write("abc", "\\def\\title{Three}\n");
    dir.write("idx", "\\I  {wrong}, 1.\n");
    dir.write("x", "no title here\n");
    const std::vector<run_case> cases = {
        {"no arguments", {}, head + fin},
        {"argument order",
         {.args = {"one.tex", "two.tex", "three.tex"}},
         head +
             "\\I{apple}\\unskip, {\\sc First Book}~3\n"
             "\\unskip, {\\sc }~99.\n"
             "\\I{mango}\\unskip, {\\sc Second}~7.\n"
             "\\I{zebra}\\unskip, {\\sc First Book}~12\n"
             "\\unskip, {\\sc First Book}~40\n"
             "\\unskip, {\\sc Second}~1.\n" +
             fin},
        {"other order",
         {.args = {"two.tex", "one.tex"}},
         head +
             "\\I{apple}\\unskip, {\\sc First Book}~3.\n"
             "\\I{mango}\\unskip, {\\sc Second}~7.\n"
             "\\I{zebra}\\unskip, {\\sc Second}~1\n"
             "\\unskip, {\\sc First Book}~12\n"
             "\\unskip, {\\sc First Book}~40.\n" +
             fin},
        {"titles",
         {.args = {"none.tex", "open.tex", "long.tex", "empty.tex"}},
         head + "\\I{a}\\unskip, {\\sc }~1.\n" + "\\I{b}\\unskip, {\\sc Open ended\n}~2.\n" +
             "\\I{c}\\unskip, {\\sc " + std::string(88, 'x') + "}~3.\n" +
             "\\I{d}\\unskip, {\\sc }~4.\n" + fin,
         "unidex: (no title found in file none.tex)\n"
         "unidex: (no title found in file empty.tex)\n"},
        {"titles at the end of a piece",
         {.args = {"full.tex", "fits.tex", "endless.tex"}},
         head + "\\I{a}\\unskip, {\\sc " + std::string(88, 'x') + "}~1.\n" +
             "\\I{b}\\unskip, {\\sc " + std::string(87, 'y') + "\n}~2.\n" +
             "\\I{c}\\unskip, {\\sc " + std::string(88, 'z') + "}~3.\n" + fin},
        {"files missing",
         {.args = {"gone.tex", "lonely.tex", "ok.tex"}},
         head + "\\I{kept}\\unskip, {\\sc OK}~2.\n" + fin,
         "unidex: Couldn't open file gone.tex for reading!\n"
         "unidex: Couldn't open file lonely.idx for reading!\n"},
        {"short names",
         {.args = {"ab", "", "x", "ok.tex"}},
         head + "\\I{kept}\\unskip, {\\sc OK}~2.\n" + fin,
         "unidex: file name ab is too short to name an index file!\n"
         "unidex: Couldn't open file  for reading!\n"
         "unidex: (no title found in file x)\n"
         "unidex: file name x is too short to name an index file!\n"},
        {"three characters",
         {.args = {"abc"}},
         head + "\\I{wrong}\\unskip, {\\sc Three}~1.\n" + fin},
    };
    expect_runs(UNIDEX_PATH, cases, dir.path());
}

// A line that fails a check ends its index file; the next file is read.
// The message quotes the first 20 bytes of the line.
TEST(Unidex, FailingLinesEndTheIndexFile)
{
    struct failing_line {
        std::string line;
        const char* check;
    };
    const failing_line failing[] = {
        {"\\I  (a}, 1.\n", "missing brace"},
        {"\\I\n", "missing brace"},
        {"\\I  {\n", "unbalanced entry"},
        {"\\I  {a{b}c, 1.\n", "unbalanced entry"},
        {"\\I  {abc} 1.\n", "missing comma"},
        {"\\I  {abc}", "missing comma"}, // at the end of the file
        {"\\I  {abc},1.\n", "missing space"},
        {"\\I  {a very long key indeed},x1.\n", "missing space"},
        {"\\I  {" + std::string(200, 'k') + "}, 1.\n", "unbalanced entry"},
    };
    scratch_dir dir;
    add_document(dir, "next", "U", "\\I  {next}, 3.\n");
    std::vector<run_case> cases;
    for (const failing_line& f : failing) {
        const std::string stem = "f" + std::to_string(cases.size());
        std::string after = f.line.back() == '\n' ? "\\I  {after}, 2.\n" : "";
        add_document(dir, stem, "T", "\\I  {before}, 1.\n" + f.line + after);
        cases.push_back(
            {f.check,
             {.args = {stem + ".tex", "next.tex"}},
             head + "\\I{before}\\unskip, {\\sc T}~1.\n\\I{next}\\unskip, {\\sc U}~3.\n" + fin,
             "unidex: " + std::string(f.check) + " in file " + stem + ".idx: `" +
                 f.line.substr(0, 20) + "...'\n"});
    }
    expect_runs(UNIDEX_PATH, cases, dir.path());
}

// What an index file's lines become: entries sorted by the collation
// order, references joined, and lines that are no entries reported.
TEST(Unidex, IndexLines)
{
    scratch_dir dir;
    const std::vector<std::pair<std::string, std::string>> indexes = {
        {"junk", "\n\\I  {a}, 1.\n   \nx\n\\i  {b}, 2.\n0123456789abcdef\n\n\\I  {c}, 3.\n"},
        // A line that begins with a NUL byte is a line, not the end of the file.
        {"nul", bytes("\0x\n\\I  {a}, 1.\n")},
        // Only the first piece carries the title; a continuation is reference
        // text whatever it begins with; a period ends the entry mid-line.
        {"more", "\\I  {k}, 1, 2\n\\I  {x}, 3\n  4.5 and more\n\\I  {m}, 7.8.\n"},
        // A file that ends inside an entry drops just that entry.
        {"open", "\\I  {kept}, 1.\n\\I\\&{open}, 2,\n3,\n"},
        // A last line without a newline still waits for its period.
        {"unended", "\\I  {k}, 1"},
        // 99 characters per piece: the entry's text is broken where the
        // first piece ends, and the rest is a continuation.
        {"long", "\\I  {long}, " + std::string(120, '7') + ".\n"},
        // A line of exactly 99 characters leaves its newline as a piece of
        // its own.
        {"exact", "\\I  {e}, " + std::string(90, '1') + "\n2.\n"},
        // The second piece of any other line is judged on its own.
        {"hidden", std::string(99, 'x') + "\\I  {hidden}, 5.\n"},
        {"types",
         "\\I  {plain_one}, 1.\n\\I\\&{amp_x}, 2.\n\\I\\.{dot}, 3.\n\\I\\9{nine}, 4.\n"
         "\\I\\\\{back}, 5.\n\\I\\|{bar}, 6.\n\\I\\${alpha_1}, 7.\n\\I\\${m{_}_}, 8.\n"
         "\\I x{blank}, 9.\n\\I\\a{other_b}, 10.\n\\Ixy{letters}, 11.\n\\I  {n{e}s_t}, 12.\n"},
        {"order",
         "\\I  {abc}, 1.\n\\I  {ab}, 2.\n\\I  {abc}, 3.\n\\I  {ABC}, 4.\n\\I  {9lives}, 5.\n"
         "\\I  {_under}, 6.\n\\I  {~tilde}, 7.\n\\I  {zulu}, 8.\n\\I\\&{abc}, 9.\n"
         "\\I  { space}, 10.\n\\I  {}, 11.\n\\I  {a{b}}, 12.\n"},
    };
    for (const auto& [stem, index] : indexes)
        add_document(dir, stem, "T", index);
    // Bytes 0x7F, 0x80 and 0xFF sort apart from the rest, but every key
    // still comes out once with all its references, and the others keep
    // their order.
    add_document(
        dir, "high", "A",
        "\\I  {\x80}, 1.\n\\I  {b}, 2.\n\\I  {\x7fx}, 3.\n\\I  {\xff}, 4.\n\\I  {a}, 5.\n");
    add_document(
        dir, "higher", "B",
        "\\I  {\xff}, 6.\n\\I  {\x80}, 7.\n\\I  {\x7fx}, 8.\n\\I  {a}, 9.\n\\I  {\x80\x80}, 10.\n");
    const std::string long_text(120, '7');
    const std::vector<run_case> cases = {
        {"lines that are no entries",
         {.args = {"junk.tex"}},
         head + "\\I{a}\\unskip, {\\sc T}~1.\n\\I{c}\\unskip, {\\sc T}~3.\n" + fin,
         "unidex: couldn't deal with `   \n...' in file junk.idx!\n"
         "unidex: couldn't deal with `x\n...' in file junk.idx!\n"
         "unidex: couldn't deal with `\\i  {b}, 2...' in file junk.idx!\n"
         "unidex: couldn't deal with `0123456789...' in file junk.idx!\n"},
        {"NUL",
         {.args = {"nul.tex"}},
         head + "\\I{a}\\unskip, {\\sc T}~1.\n" + fin,
         "unidex: couldn't deal with `...' in file nul.idx!\n"},
        {"continuations",
         {.args = {"more.tex"}},
         head + "\\I{k}\\unskip, {\\sc T}~1, 2\n\\I  {x}, 3\n  4.\n\\I{m}\\unskip, {\\sc T}~7.\n" +
             fin},
        {"ends inside an entry",
         {.args = {"open.tex"}},
         head + "\\I{kept}\\unskip, {\\sc T}~1.\n" + fin,
         "unidex: File open.idx ended in middle of entry for \\&{open}!\n"},
        {"ends without a newline",
         {.args = {"unended.tex"}},
         head + fin,
         "unidex: File unended.idx ended in middle of entry for   {k}!\n"},
        {"long line",
         {.args = {"long.tex"}},
         head + "\\I{long}\\unskip, {\\sc T}~" + long_text.substr(0, 87) + "\n" +
             long_text.substr(87) + ".\n" + fin},
        {"line of 99",
         {.args = {"exact.tex"}},
         head + "\\I{e}\\unskip, {\\sc T}~" + std::string(90, '1') + "\n\n2.\n" + fin},
        {"entry in a second piece",
         {.args = {"hidden.tex"}},
         head + "\\I{hidden}\\unskip, {\\sc T}~5.\n" + fin,
         "unidex: couldn't deal with `xxxxxxxxxx...' in file hidden.idx!\n"},
        {"type codes",
         {.args = {"types.tex"}},
         head +
             "\\I$\\alphax1$\\unskip, {\\sc T}~7.\n"
             "\\I\\&{amp\\_x}\\unskip, {\\sc T}~2.\n"
             "\\I\\\\{back}\\unskip, {\\sc T}~5.\n"
             "\\I\\|{bar}\\unskip, {\\sc T}~6.\n"
             "\\I{blank}\\unskip, {\\sc T}~9.\n"
             "\\I\\.{dot}\\unskip, {\\sc T}~3.\n"
             "\\I{letters}\\unskip, {\\sc T}~11.\n"
             "\\I$\\m{x$\\unskip, {\\sc T}~8.\n"
             "\\I{n{e}s\\_t}\\unskip, {\\sc T}~12.\n"
             "\\I\\9{nine}\\unskip, {\\sc T}~4.\n"
             "\\I{other\\_b}\\unskip, {\\sc T}~10.\n"
             "\\I{plain\\_one}\\unskip, {\\sc T}~1.\n" +
             fin,
         "unidex: ` x{blank}' has unknown format!\n"
         "unidex: `xy{letters}' has unknown format!\n"
         "unidex: `\\a{other_b}' has unknown format!\n"},
        {"collation order",
         {.args = {"order.tex"}},
         head +
             "\\I{}\\unskip, {\\sc T}~11.\n"
             "\\I{ space}\\unskip, {\\sc T}~10.\n"
             "\\I{~tilde}\\unskip, {\\sc T}~7.\n"
             "\\I{\\_under}\\unskip, {\\sc T}~6.\n"
             "\\I{a{b}}\\unskip, {\\sc T}~12.\n"
             "\\I{ab}\\unskip, {\\sc T}~2.\n"
             "\\I{ABC}\\unskip, {\\sc T}~4.\n"
             "\\I{abc}\\unskip, {\\sc T}~1\n"
             "\\unskip, {\\sc T}~3.\n"
             "\\I\\&{abc}\\unskip, {\\sc T}~9.\n"
             "\\I{zulu}\\unskip, {\\sc T}~8.\n"
             "\\I{9lives}\\unskip, {\\sc T}~5.\n" +
             fin},
        {"keys outside the order",
         {.args = {"high.tex", "higher.tex"}},
         head +
             "\\I{\xff}\\unskip, {\\sc A}~4\n\\unskip, {\\sc B}~6.\n"
             "\\I{\x7fx}\\unskip, {\\sc A}~3\n\\unskip, {\\sc B}~8.\n"
             "\\I{a}\\unskip, {\\sc A}~5\n\\unskip, {\\sc B}~9.\n"
             "\\I{b}\\unskip, {\\sc A}~2.\n"
             "\\I{\x80}\\unskip, {\\sc A}~1\n\\unskip, {\\sc B}~7.\n"
             "\\I{\x80\x80}\\unskip, {\\sc B}~10.\n" +
             fin},
    };
    expect_runs(UNIDEX_PATH, cases, dir.path());
}

// Lines thousands of times the buffer arrive as thousands of pieces, each
// handled on its own, without the run failing or holding the line whole.
TEST(Unidex, LinesFarOverTheBuffer)
{
    scratch_dir dir;
    // A long line before the title line does not hide it.
    dir.write("a.tex", std::string(1 << 20, 'x') + "\n\\def\\title{T}\n");
    // An entry whose text runs over 100000 characters: one reference text
    // per piece, the first piece holding the head of the line.
    const std::string text(100000, '7');
    std::string refs = text.substr(0, 90);
    for (std::size_t at = 90; at < text.size(); at += 99)
        refs += "\n" + text.substr(at, 99);
    // A line of 1000 whole pieces of junk: one message per piece, and the
    // newline left over is an empty line.
    dir.write("a.idx",
              "\\I  {k}, " + text + ".\n" + std::string(99 * 1000, 'j') + "\n\\I  {m}, 2.\n");
    std::string messages;
    for (int i = 0; i < 1000; ++i)
        messages += "unidex: couldn't deal with `jjjjjjjjjj...' in file a.idx!\n";
    expect_runs(
        UNIDEX_PATH,
        {{"long lines",
          {.args = {"a.tex"}},
          head + "\\I{k}\\unskip, {\\sc T}~" + refs + ".\n" + "\\I{m}\\unskip, {\\sc T}~2.\n" + fin,
          messages}},
        dir.path());
}

// Closed descriptors and outputs that fail. Every entry of this index
// draws a message as it is written, so the messages show how far the
// writing went: it stops at the first write that fails.
TEST(UnidexConditions, OutputThatFails)
{
    scratch_dir dir;
    add_document(dir, "a", "T", "\\Ixy{a}, 1.\n\\Ixy{b}, 2.\n\\Ixy{c}, 3.\n");
    const std::string all = head +
                            "\\I{a}\\unskip, {\\sc T}~1.\n"
                            "\\I{b}\\unskip, {\\sc T}~2.\n"
                            "\\I{c}\\unskip, {\\sc T}~3.\n" +
                            fin;
    const std::string first = "unidex: `xy{a}' has unknown format!\n";
    const std::string messages = first + "unidex: `xy{b}' has unknown format!\n"
                                         "unidex: `xy{c}' has unknown format!\n";
    const run_case cases[] = {
        {"full device",
         {.stdout_path = "/dev/full"},
         "",
         first + "unidex: write error on standard output: No space left on device\n",
         1},
        {"closed output",
         {.closed = {1}},
         "",
         first + "unidex: write error on standard output: Bad file descriptor\n",
         1},
        {"closed input", {.closed = {0}}, all, messages, 0},
        {"closed error output", {.closed = {2}}, all, "", 0},
    };
    for (const run_case& c : cases) {
        run_options options = c.options;
        options.args = {"a.tex"};
        options.cwd = dir.path();
        expect_run(c, run_program(UNIDEX_PATH, options));
    }
}

// A pipe that is drained slowly, non-blocking or not, gets every byte.
TEST(UnidexConditions, SlowReaderGetsEveryByte)
{
    scratch_dir dir;
    std::string index;
    for (int i = 0; i < 20000; ++i)
        index += "\\I  {key" + std::to_string(i) + "}, " + std::to_string(i) + ".\n";
    add_document(dir, "a", "T", index);
    const std::string expected = run(dir, {"a.tex"}).out;
    ASSERT_GT(expected.size(), std::size_t{1} << 18);
    for (bool nonblocking : {false, true}) {
        run_result r = run_program(UNIDEX_PATH, {.args = {"a.tex"},
                                                 .cwd = dir.path(),
                                                 .nonblocking_output = nonblocking,
                                                 .output_pause_ms = 1});
        EXPECT_TRUE(r.out == expected) << "non-blocking " << nonblocking;
        EXPECT_EQ(r.err, "") << "non-blocking " << nonblocking;
        EXPECT_EQ(r.status, 0) << "non-blocking " << nonblocking;
    }
}

// A file that opens but cannot be read is reported as one that cannot be
// opened, and the run goes on in the same way.
TEST(UnidexConditions, FilesThatOpenButCannotBeRead)
{
    struct unreadable_case {
        const char* directory;
        std::string err;
    };
    const unreadable_case cases[] = {
        {"d.idx", "unidex: Couldn't open file d.idx for reading!\n"},
        // The index file is then not read, as for a source that is missing.
        {"d.tex", "unidex: Couldn't open file d.tex for reading!\n"},
    };
    for (const unreadable_case& c : cases) {
        scratch_dir dir;
        add_document(dir, "d", "D", "\\I  {lost}, 1.\n");
        std::filesystem::remove(dir.file(c.directory));
        std::filesystem::create_directory(dir.file(c.directory));
        add_document(dir, "ok", "OK", "\\I  {kept}, 2.\n");
        run_result r = run(dir, {"d.tex", "ok.tex"});
        EXPECT_EQ(r.out, head + "\\I{kept}\\unskip, {\\sc OK}~2.\n" + fin) << c.directory;
        EXPECT_EQ(r.err, c.err) << c.directory;
        EXPECT_EQ(r.status, 0) << c.directory;
    }
}

TEST(Unidex, ExhaustedMemoryEndsTheRun)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizer runtime needs more address space than the limit allows";
#endif
    scratch_dir dir;
    std::string index;
    for (int i = 0; i < 200000; ++i)
        index += "\\I  {key" + std::to_string(i) + "}, " + std::to_string(i) + ".\n";
    add_document(dir, "a", "T", index);
    // Whichever pool asks first after the limit is reached names the failure.
    run_result r =
        run_program("/bin/sh", {.args = {"-c", "ulimit -v 8000 && exec \"$0\" a.tex", UNIDEX_PATH},
                                .cwd = dir.path()});
    EXPECT_EQ(r.out, "");
    if (r.status == 254) {
        EXPECT_EQ(r.err, "unidex: Not enough room for nodes!\n");
    } else {
        EXPECT_EQ(r.err, "unidex: Not enough room for strings!\n");
    }
    EXPECT_TRUE(r.status == 254 || r.status == 255) << r.status;
}
