// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end tests: documents and index files laid out in a scratch
// directory, the built program run on them, and standard output, standard
// error and the exit status compared byte for byte.
#include <gtest/gtest.h>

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

// The output for one document titled T with the given index lines.
run_result run_one(const std::string& index)
{
    scratch_dir dir;
    add_document(dir, "a", "T", index);
    return run(dir, {"a.tex"});
}

} // namespace

TEST(Unidex, NoArgumentsGiveAnEmptyIndex)
{
    run_result r = run_program(UNIDEX_PATH, {});
    EXPECT_EQ(r.out, head + fin);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

TEST(Unidex, MergesDocumentsInArgumentOrder)
{
    scratch_dir dir;
    add_document(dir, "one", "First Book",
                 "\\I  {zebra}, 12.\n\\I  {apple}, 3.\n\\I  {zebra}, 40.\n");
    add_document(dir, "two", "Second", "\\I  {mango}, 7.\n\\I  {zebra}, 1.\n");
    add_document(dir, "three", "", "\\I  {apple}, 99.\n");
    run_result r = run(dir, {"one.tex", "two.tex", "three.tex"});
    EXPECT_EQ(r.out, head +
                         "\\I{apple}\\unskip, {\\sc First Book}~3\n"
                         "\\unskip, {\\sc }~99.\n"
                         "\\I{mango}\\unskip, {\\sc Second}~7.\n"
                         "\\I{zebra}\\unskip, {\\sc First Book}~12\n"
                         "\\unskip, {\\sc First Book}~40\n"
                         "\\unskip, {\\sc Second}~1.\n" +
                         fin);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);

    // The other argument order puts the other document's references first.
    r = run(dir, {"two.tex", "one.tex"});
    EXPECT_EQ(r.out, head +
                         "\\I{apple}\\unskip, {\\sc First Book}~3.\n"
                         "\\I{mango}\\unskip, {\\sc Second}~7.\n"
                         "\\I{zebra}\\unskip, {\\sc Second}~1\n"
                         "\\unskip, {\\sc First Book}~12\n"
                         "\\unskip, {\\sc First Book}~40.\n" +
                         fin);
}

TEST(Unidex, TitleScan)
{
    scratch_dir dir;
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
    run_result r = run(dir, {"none.tex", "open.tex", "long.tex", "empty.tex"});
    EXPECT_EQ(r.out, head + "\\I{a}\\unskip, {\\sc }~1.\n" +
                         "\\I{b}\\unskip, {\\sc Open ended\n}~2.\n" + "\\I{c}\\unskip, {\\sc " +
                         std::string(88, 'x') + "}~3.\n" + "\\I{d}\\unskip, {\\sc }~4.\n" + fin);
    EXPECT_EQ(r.err, "unidex: (no title found in file none.tex)\n"
                     "unidex: (no title found in file empty.tex)\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Unidex, FilesThatCannotBeOpened)
{
    scratch_dir dir;
    // The index exists, but without its source file it is not read.
    dir.write("gone.idx", "\\I  {lost}, 1.\n");
    dir.write("lonely.tex", "\\def\\title{L}\n");
    add_document(dir, "ok", "OK", "\\I  {kept}, 2.\n");
    run_result r = run(dir, {"gone.tex", "lonely.tex", "ok.tex"});
    EXPECT_EQ(r.out, head + "\\I{kept}\\unskip, {\\sc OK}~2.\n" + fin);
    EXPECT_EQ(r.err, "unidex: Couldn't open file gone.tex for reading!\n"
                     "unidex: Couldn't open file lonely.idx for reading!\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Unidex, LinesThatAreNotEntries)
{
    run_result r =
        run_one("\n\\I  {a}, 1.\n   \nx\n\\i  {b}, 2.\n0123456789abcdef\n\n\\I  {c}, 3.\n");
    EXPECT_EQ(r.out, head + "\\I{a}\\unskip, {\\sc T}~1.\n\\I{c}\\unskip, {\\sc T}~3.\n" + fin);
    EXPECT_EQ(r.err, "unidex: couldn't deal with `   \n...' in file a.idx!\n"
                     "unidex: couldn't deal with `x\n...' in file a.idx!\n"
                     "unidex: couldn't deal with `\\i  {b}, 2...' in file a.idx!\n"
                     "unidex: couldn't deal with `0123456789...' in file a.idx!\n");
    EXPECT_EQ(r.status, 0);

    // A line that begins with a NUL byte is a line, not the end of the file.
    r = run_one(bytes("\0x\n\\I  {a}, 1.\n"));
    EXPECT_EQ(r.out, head + "\\I{a}\\unskip, {\\sc T}~1.\n" + fin);
    EXPECT_EQ(r.err, "unidex: couldn't deal with `...' in file a.idx!\n");
}

TEST(Unidex, FailingLinesEndTheIndexFile)
{
    struct failing_case {
        std::string line;
        std::string message;
    };
    const std::vector<failing_case> cases = {
        {"\\I  (a}, 1.\n", "unidex: missing brace in file a.idx: `\\I  (a}, 1.\n...'\n"},
        {"\\I\n", "unidex: missing brace in file a.idx: `\\I\n...'\n"},
        {"\\I  {\n", "unidex: unbalanced entry in file a.idx: `\\I  {\n...'\n"},
        {"\\I  {a{b}c, 1.\n", "unidex: unbalanced entry in file a.idx: `\\I  {a{b}c, 1.\n...'\n"},
        {"\\I  {abc} 1.\n", "unidex: missing comma in file a.idx: `\\I  {abc} 1.\n...'\n"},
        {"\\I  {abc}", "unidex: missing comma in file a.idx: `\\I  {abc}...'\n"}, // at the end
        {"\\I  {abc},1.\n", "unidex: missing space in file a.idx: `\\I  {abc},1.\n...'\n"},
        {"\\I  {a very long key indeed},x1.\n",
         "unidex: missing space in file a.idx: `\\I  {a very long key...'\n"},
    };
    for (const failing_case& c : cases) {
        scratch_dir dir;
        const std::string& line = c.line;
        std::string after = line.back() == '\n' ? "\\I  {after}, 2.\n" : "";
        add_document(dir, "a", "T", "\\I  {before}, 1.\n" + line + after);
        add_document(dir, "b", "U", "\\I  {next}, 3.\n");
        run_result r = run(dir, {"a.tex", "b.tex"});
        EXPECT_EQ(r.out,
                  head + "\\I{before}\\unskip, {\\sc T}~1.\n\\I{next}\\unskip, {\\sc U}~3.\n" + fin)
            << line;
        EXPECT_EQ(r.err, c.message) << line;
        EXPECT_EQ(r.status, 0) << line;
    }
}

TEST(Unidex, ContinuationLines)
{
    // Only the first piece carries the title; a continuation is reference
    // text whatever it begins with; a period ends the entry mid-line.
    run_result r = run_one("\\I  {k}, 1, 2\n\\I  {x}, 3\n  4.5 and more\n\\I  {m}, 7.8.\n");
    EXPECT_EQ(r.out, head +
                         "\\I{k}\\unskip, {\\sc T}~1, 2\n"
                         "\\I  {x}, 3\n"
                         "  4.\n"
                         "\\I{m}\\unskip, {\\sc T}~7.\n" +
                         fin);
    EXPECT_EQ(r.err, "");

    // A file that ends inside an entry drops just that entry.
    r = run_one("\\I  {kept}, 1.\n\\I\\&{open}, 2,\n3,\n");
    EXPECT_EQ(r.out, head + "\\I{kept}\\unskip, {\\sc T}~1.\n" + fin);
    EXPECT_EQ(r.err, "unidex: File a.idx ended in middle of entry for \\&{open}!\n");
    EXPECT_EQ(r.status, 0);

    // A last line without a newline still waits for its period.
    r = run_one("\\I  {k}, 1");
    EXPECT_EQ(r.out, head + fin);
    EXPECT_EQ(r.err, "unidex: File a.idx ended in middle of entry for   {k}!\n");
}

TEST(Unidex, LongLinesArriveInPieces)
{
    // 99 characters per piece: the entry's text is broken where the first
    // piece ends, and the rest is a continuation.
    std::string text(120, '7');
    std::string entry_line = "\\I  {long}, " + text + ".\n";
    std::string first = entry_line.substr(0, 99).substr(12);
    std::string second = text.substr(first.size());
    run_result r = run_one(entry_line);
    EXPECT_EQ(r.out, head + "\\I{long}\\unskip, {\\sc T}~" + first + "\n" + second + ".\n" + fin);
    EXPECT_EQ(r.err, "");

    // A line of exactly 99 characters leaves its newline as a piece of its own.
    std::string exact = "\\I  {e}, " + std::string(90, '1');
    ASSERT_EQ(exact.size(), 99u);
    r = run_one(exact + "\n2.\n");
    EXPECT_EQ(r.out, head + "\\I{e}\\unskip, {\\sc T}~" + std::string(90, '1') + "\n\n2.\n" + fin);

    // The second piece of any other line is judged on its own.
    r = run_one(std::string(99, 'x') + "\\I  {hidden}, 5.\n");
    EXPECT_EQ(r.out, head + "\\I{hidden}\\unskip, {\\sc T}~5.\n" + fin);
    EXPECT_EQ(r.err, "unidex: couldn't deal with `xxxxxxxxxx...' in file a.idx!\n");

    // A key too long for one piece never balances.
    r = run_one("\\I  {" + std::string(200, 'k') + "}, 1.\n");
    EXPECT_EQ(r.out, head + fin);
    EXPECT_EQ(r.err, "unidex: unbalanced entry in file a.idx: `\\I  {kkkkkkkkkkkkkkk...'\n");
}

TEST(Unidex, EveryTypeCodeHead)
{
    run_result r = run_one("\\I  {plain_one}, 1.\n"
                           "\\I\\&{amp_x}, 2.\n"
                           "\\I\\.{dot}, 3.\n"
                           "\\I\\9{nine}, 4.\n"
                           "\\I\\\\{back}, 5.\n"
                           "\\I\\|{bar}, 6.\n"
                           "\\I\\${alpha_1}, 7.\n"
                           "\\I\\${m{_}_}, 8.\n"
                           "\\I x{blank}, 9.\n"
                           "\\I\\a{other_b}, 10.\n"
                           "\\Ixy{letters}, 11.\n"
                           "\\I  {n{e}s_t}, 12.\n");
    EXPECT_EQ(r.out, head +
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
                         fin);
    EXPECT_EQ(r.err, "unidex: ` x{blank}' has unknown format!\n"
                     "unidex: `xy{letters}' has unknown format!\n"
                     "unidex: `\\a{other_b}' has unknown format!\n");
    EXPECT_EQ(r.status, 0);
}

TEST(Unidex, CollationOrder)
{
    run_result r = run_one("\\I  {abc}, 1.\n"
                           "\\I  {ab}, 2.\n"
                           "\\I  {abc}, 3.\n"
                           "\\I  {ABC}, 4.\n"
                           "\\I  {9lives}, 5.\n"
                           "\\I  {_under}, 6.\n"
                           "\\I  {~tilde}, 7.\n"
                           "\\I  {zulu}, 8.\n"
                           "\\I\\&{abc}, 9.\n"
                           "\\I  { space}, 10.\n"
                           "\\I  {}, 11.\n"
                           "\\I  {a{b}}, 12.\n");
    EXPECT_EQ(r.out, head +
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
                         fin);
    EXPECT_EQ(r.err, "");
}

TEST(Unidex, KeysBeginningOutsideTheCollationOrder)
{
    // Bytes 0x7F, 0x80 and 0xFF sort apart from the rest, but every key
    // still comes out once with all its references, and the others keep
    // their order.
    scratch_dir dir;
    add_document(dir, "a", "A",
                 "\\I  {\x80}, 1.\n\\I  {b}, 2.\n\\I  {\x7f"
                 "x}, 3.\n\\I  {\xff}, 4.\n"
                 "\\I  {a}, 5.\n");
    add_document(dir, "b", "B",
                 "\\I  {\xff}, 6.\n\\I  {\x80}, 7.\n\\I  {\x7f"
                 "x}, 8.\n\\I  {a}, 9.\n"
                 "\\I  {\x80\x80}, 10.\n");
    run_result r = run(dir, {"a.tex", "b.tex"});
    EXPECT_EQ(r.out, head +
                         "\\I{\xff}\\unskip, {\\sc A}~4\n\\unskip, {\\sc B}~6.\n"
                         "\\I{\x7f"
                         "x}\\unskip, {\\sc A}~3\n\\unskip, {\\sc B}~8.\n"
                         "\\I{a}\\unskip, {\\sc A}~5\n\\unskip, {\\sc B}~9.\n"
                         "\\I{b}\\unskip, {\\sc A}~2.\n"
                         "\\I{\x80}\\unskip, {\\sc A}~1\n\\unskip, {\\sc B}~7.\n"
                         "\\I{\x80\x80}\\unskip, {\\sc B}~10.\n" +
                         fin);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// A title line without "}" keeps what one piece of the line holds: its
// newline only when the newline fits in the same piece.
TEST(Unidex, TitleWithoutBraceAtTheEndOfAPiece)
{
    scratch_dir dir;
    dir.write("full.tex", "\\def\\title{" + std::string(88, 'x') + "\n\\def\\title{No}\n");
    dir.write("full.idx", "\\I  {a}, 1.\n");
    dir.write("fits.tex", "\\def\\title{" + std::string(87, 'y') + "\n");
    dir.write("fits.idx", "\\I  {b}, 2.\n");
    dir.write("endless.tex", "\\def\\title{" + std::string(1 << 20, 'z'));
    dir.write("endless.idx", "\\I  {c}, 3.\n");
    run_result r = run(dir, {"full.tex", "fits.tex", "endless.tex"});
    EXPECT_EQ(r.out, head + "\\I{a}\\unskip, {\\sc " + std::string(88, 'x') + "}~1.\n" +
                         "\\I{b}\\unskip, {\\sc " + std::string(87, 'y') + "\n}~2.\n" +
                         "\\I{c}\\unskip, {\\sc " + std::string(88, 'z') + "}~3.\n" + fin);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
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
    run_result r = run(dir, {"a.tex"});
    EXPECT_TRUE(r.out == head + "\\I{k}\\unskip, {\\sc T}~" + refs + ".\n" +
                             "\\I{m}\\unskip, {\\sc T}~2.\n" + fin);
    std::string messages;
    for (int i = 0; i < 1000; ++i)
        messages += "unidex: couldn't deal with `jjjjjjjjjj...' in file a.idx!\n";
    EXPECT_TRUE(r.err == messages);
    EXPECT_EQ(r.status, 0);
}

TEST(Unidex, ArgumentsTooShortToNameAnIndex)
{
    scratch_dir dir;
    dir.write("ab", "\\def\\title{Short}\n");
    dir.write("idx", "\\I  {wrong}, 1.\n");
    dir.write("x", "no title here\n");
    add_document(dir, "c", "C", "\\I  {right}, 2.\n");
    run_result r = run(dir, {"ab", "", "x", "c.tex"});
    EXPECT_EQ(r.out, head + "\\I{right}\\unskip, {\\sc C}~2.\n" + fin);
    EXPECT_EQ(r.err, "unidex: file name ab is too short to name an index file!\n"
                     "unidex: Couldn't open file  for reading!\n"
                     "unidex: (no title found in file x)\n"
                     "unidex: file name x is too short to name an index file!\n");
    EXPECT_EQ(r.status, 0);

    // Three characters are enough: the whole name is replaced.
    dir.write("abc", "\\def\\title{Three}\n");
    r = run(dir, {"abc"});
    EXPECT_EQ(r.out, head + "\\I{wrong}\\unskip, {\\sc Three}~1.\n" + fin);
    EXPECT_EQ(r.err, "");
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
