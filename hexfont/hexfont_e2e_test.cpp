// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "run_program.h"
#include "test_pfb.h"

namespace
{

const std::string version_and_usage =
    "hexfont (glyphkit) version 1.8\nUsage: hexfont [-v] pfbfile [pfafile]\n";
const std::string usage = "Usage: hexfont [-v] pfbfile [pfafile]\n";

const std::string small_font = pfb_segment(1, "%!FontType1\r") + pfb_segment(2, "\xde\xad") +
                               pfb_segment(1, "cleartomark\r\n") + pfb_end();
const std::string small_pfa = "%!FontType1\ndead\ncleartomark\n\n";

// Killed and reaped when the test ends, also when an assertion fails.
struct child_process {
    pid_t pid;
    ~child_process()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

std::string with_line_feeds(std::string text)
{
    for (char& c : text) {
        if (c == '\r')
            c = '\n';
    }
    return text;
}

} // namespace

// Every run refused for its command line or its files leaves the folder
// as it was: no output made, no input touched.
TEST(HexfontCommandLine, RefusedRunsTouchNoFile)
{
    scratch_dir dir;
    const std::vector<std::string> files = {"f.pfb", "self.pfa", "g.pfb"};
    for (const std::string& name : files)
        dir.write(name, small_font);
    ASSERT_EQ(symlink("g.pfb", dir.file("link.pfa").c_str()), 0);
    ASSERT_EQ(link(dir.file("g.pfb").c_str(), dir.file("hard.pfa").c_str()), 0);
    auto is_input = [](const char* output) {
        return "Can't write " + std::string(output) + ": it is the input file\n";
    };
    const std::vector<run_case> cases = {
        {"no name", {}, "", version_and_usage, 1},
        {"-v alone", {.args = {"-v"}}, "", version_and_usage, 1},
        {"- alone", {.args = {"-"}}, "", version_and_usage, 1},
        {"-vv alone", {.args = {"-vv"}}, "", version_and_usage, 1},
        {"three names", {.args = {"f.pfb", "b", "c"}}, "", usage, 1},
        {"-v after names", {.args = {"-v", "f.pfb", "b", "-v"}}, "", usage, 1},
        {"-x", {.args = {"-x", "f.pfb"}}, "", "hexfont: x invalid option\n", 1},
        {"--", {.args = {"--", "f.pfb"}}, "", "hexfont: - invalid option\n", 1},
        {"-vVv", {.args = {"-vVv", "f.pfb"}}, "", "hexfont: V invalid option\n", 1},
        {"-v -h", {.args = {"-v", "-h"}}, "", "hexfont: h invalid option\n", 1},
        // The name in messages does not follow the invoked name.
        {"renamed",
         {.args = {"-q"}, .argv0 = "renamed-font-tool"},
         "",
         "hexfont: q invalid option\n",
         1},
        {"renamed, no name", {.argv0 = "other"}, "", version_and_usage, 1},
        {"missing input", {.args = {"nope.pfb"}}, "", "Can't open nope.pfb\n", 1},
        {"missing input, output named",
         {.args = {"nope.pfb", "out"}},
         "",
         "Can't open nope.pfb\n",
         1},
        {"no such folder",
         {.args = {"f.pfb", "no/such/dir.pfa"}},
         "",
         "Can't open no/such/dir.pfa\n",
         1},
        {"output a folder", {.args = {"f.pfb", "."}}, "", "Can't open .\n", 1},
        {"derived name is the input", {.args = {"self.pfa"}}, "", is_input("self.pfa"), 1},
        {"same name", {.args = {"-v", "g.pfb", "g.pfb"}}, "", is_input("g.pfb"), 1},
        {"other spelling", {.args = {"g.pfb", "./g.pfb"}}, "", is_input("./g.pfb"), 1},
        {"symbolic link", {.args = {"g.pfb", "link.pfa"}}, "", is_input("link.pfa"), 1},
        {"hard link", {.args = {"g.pfb", "hard.pfa"}}, "", is_input("hard.pfa"), 1},
        {"input a link", {.args = {"link.pfa", "g.pfb"}}, "", is_input("g.pfb"), 1},
    };
    expect_runs(HEXFONT_PATH, cases, dir.path());
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"f.pfb", "g.pfb", "hard.pfa", "link.pfa", "self.pfa"}));
    for (const std::string& name : files)
        EXPECT_EQ(dir.read(name), small_font) << name;
}

TEST(HexfontCommandLine, OutputNameIsDerivedOrTakenAsGiven)
{
    scratch_dir dir;
    struct {
        std::vector<std::string> args;
        const char* input;
        const char* output;
    } cases[] = {
        {{"f.pfb"}, "f.pfb", "f.pfa"},
        {{"-", "g.pfb"}, "g.pfb", "g.pfa"},
        {{"dir/f.pfb"}, "dir/f.pfb", "dir/f.pfa"},
        {{"plain"}, "plain", "plain.pfa"},
        {{"dir.d/font"}, "dir.d/font", "dir.d/font.pfa"},
        {{"k.tar.pfb"}, "k.tar.pfb", "k.pfa"},
        {{"m.PFA"}, "m.PFA", "m.pfa"},
        {{"h.pfb", "-v"}, "h.pfb", "-v"},
        {{"-v", "i.pfb", "out.txt"}, "i.pfb", "out.txt"},
    };
    for (const auto& c : cases) {
        dir.write(c.input, small_font);
        run_result r = dir.run(HEXFONT_PATH, c.args);
        EXPECT_EQ(r.err, "") << c.input;
        EXPECT_EQ(r.status, 0) << c.input;
        ASSERT_TRUE(dir.exists(c.output)) << c.output;
        EXPECT_EQ(dir.read(c.output), small_pfa) << c.output;
        EXPECT_EQ(dir.read(c.input), small_font) << c.input;
    }
}

TEST(HexfontFiles, WriteErrorsAreReported)
{
    scratch_dir dir;
    dir.write("f.pfb", small_font);
    expect_run(
        {"/dev/full", {}, "", "hexfont: write error on /dev/full: No space left on device\n", 1},
        dir.run(HEXFONT_PATH, {"f.pfb", "/dev/full"}));

    run_result r = run_program(
        HEXFONT_PATH,
        {.args = {"-v", "f.pfb", "out.pfa"}, .cwd = dir.path(), .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "hexfont: write error on standard output: No space left on device\n");
    EXPECT_EQ(r.status, 1);
    // The trace of the first segment could not be written: nothing was
    // converted, nothing put in place.
    EXPECT_FALSE(dir.exists("out.pfa"));

    // Without -v nothing goes to standard output, so nothing can fail there.
    r = run_program(HEXFONT_PATH,
                    {.args = {"f.pfb", "out2.pfa"}, .cwd = dir.path(), .stdout_path = "/dev/full"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

// The trace and the messages never land in the font file, a standard
// output that was never written to is no failure, and a trace that can no
// longer be written ends the conversion and leaves the old font.
TEST(HexfontFiles, StandardDescriptorsClosedOrFull)
{
    scratch_dir dir;
    std::string many, many_pfa;
    for (int i = 0; i < 40; ++i) {
        many += pfb_segment(1, "text\r") + pfb_segment(2, counting_bytes(3000));
        many_pfa += "text\n" + counting_hex(3000);
    }
    dir.write("many.pfb", many + pfb_end());
    dir.write("cut.pfb", pfb_segment(1, "keep\r") + pfb_header(2, 9) + "\x01\x02");
    dir.write("tiny.pfb", small_font);
    const std::string closed = "hexfont: write error on standard output: Bad file descriptor\n";
    const std::string full = "hexfont: write error on standard output: No space left on device\n";
    struct {
        std::vector<std::string> args;
        std::vector<int> closed;
        std::string stdout_path;
        std::string err;
        int status;
        std::string font;
    } cases[] = {
        {{"-v", "many.pfb", "out.pfa"}, {0, 1}, "", closed, 1, "old"},
        {{"-v", "many.pfb", "out.pfa"}, {}, "/dev/full", full, 1, "old"},
        {{"cut.pfb", "out.pfa"}, {0, 2}, "", "", 1, "keep\n0102"},
        {{"tiny.pfb", "out.pfa"}, {1}, "", "", 0, small_pfa},
        {{"-v", "tiny.pfb", "out.pfa"}, {0, 2}, "", "", 0, small_pfa},
    };
    for (const auto& c : cases) {
        dir.write("out.pfa", "old");
        const std::string name = c.args[c.args.size() - 2] + " closed " +
                                 std::to_string(c.closed.size()) + " " + c.stdout_path;
        run_result r = run_program(
            HEXFONT_PATH,
            {.args = c.args, .cwd = dir.path(), .stdout_path = c.stdout_path, .closed = c.closed});
        EXPECT_EQ(r.err, c.err) << name;
        EXPECT_EQ(r.status, c.status) << name;
        EXPECT_EQ(dir.read("out.pfa"), c.font) << name;
    }
}

// Each row is a script, hexfont being $h, beside a small font f.pfb, large
// ones a.pfb and b.pfb, the start of one (part.pfb) and an old output
// old.pfa, shown at the end.
TEST(HexfontFiles, OutputIsReplacedInOneStepOrNotAtAll)
{
    // Two runs on one output leave one whole font, from either run.
    const char* two_runs = "$h a.pfb; $h b.pfb; for i in 1 2 3 4 5; do $h a.pfb s & $h b.pfb s &&"
                           " wait $! && { cmp -s s a.pfa || cmp s b.pfa; } || exit; done";
    // A killed run leaves the old font, and nothing where files can be nameless.
    const char* killed = "mkfifo in; for s in TERM KILL; do $h in old.pfa & exec 3>in; cat "
                         "part.pfb >&3; kill -$s $!; exec 3>&-; wait $!; echo $?; done 2>&-; ls -A";
    // A link leads to the file replaced, which keeps its permission bits.
    const char* modes = "chmod 604 old.pfa; ln -s old.pfa ln; umask 027; $h f.pfb ln && "
                        "$h f.pfb new && stat -c %a old.pfa new";
    const std::string listed = "a.pfb\nb.pfb\nf.pfb\nin\nold.pfa\npart.pfb\n";
    const char* too_large = "hexfont: write error on old.pfa: File too large\n";
    run_case cases[] = {
        {two_runs, {}, "old"},
        {killed, {}, "143\n137\n" + listed + "old"},
        // A file size limit stands for a full file system.
        {"trap '' XFSZ; ulimit -f 99; $h a.pfb old.pfa", {}, "old", too_large, 1},
        {"mkdir x.pfb; $h x.pfb old.pfa",
         {},
         "old",
         "hexfont: read error on x.pfb: Is a directory\n",
         1},
        {"$h -v f.pfb old.pfa >old.pfa", {}, small_pfa},
        {modes, {}, "604\n640\n" + small_pfa},
        // What is no regular file is written directly.
        {"$h f.pfb /dev/null; $h f.pfb /dev/stdout", {}, small_pfa + "old"},
        {"mkfifo p; cat p & $h f.pfb p; wait", {}, small_pfa + "old"},
    };
    for (run_case& c : cases) {
        scratch_dir dir;
        dir.write("f.pfb", small_font);
        dir.write("old.pfa", "old");
        dir.write("a.pfb", pfb_segment(2, std::string(3000000, '\xaa')) + pfb_end());
        dir.write("b.pfb", pfb_segment(2, std::string(2000000, '\xbb')) + pfb_end());
        dir.write("part.pfb", pfb_header(2, 1u << 24) + std::string(1 << 20, '\x11'));
        // A checker or emulator the tests run programs under runs $h too.
        std::string script = std::string("h=\"${SUITE_RUN_WRAPPER:+$SUITE_RUN_WRAPPER }$0\"\n") +
                             c.name + "\nst=$?; cat old.pfa; exit $st";
        c.options = {.args = {"-c", script, HEXFONT_PATH}, .cwd = dir.path()};
        expect_run(c, run_program("/bin/sh", c.options));
    }
}

// A loop keeps replacing the output name by a plain file or by a symbolic
// link to the input while hexfont runs: whichever it meets, the input is
// never emptied or overwritten.
TEST(HexfontFiles, OutputSwappedForALinkToTheInputNeverTouchesIt)
{
    scratch_dir dir;
    dir.write("in.pfb", small_font);
    const std::string out = dir.file("out.pfa");
    const std::string plain = dir.file("plain.tmp");
    const std::string link = dir.file("link.tmp");
    const pid_t parent = getpid();
    child_process swapper{fork()};
    ASSERT_GE(swapper.pid, 0);
    if (swapper.pid == 0) {
        while (getppid() == parent) {
            std::FILE* f = std::fopen(plain.c_str(), "w");
            if (f != nullptr)
                std::fclose(f);
            rename(plain.c_str(), out.c_str());
            symlink("in.pfb", link.c_str());
            rename(link.c_str(), out.c_str());
        }
        _exit(0);
    }
    int refused = 0;
    for (int run = 0; run < 300; ++run) {
        run_result r = dir.run(HEXFONT_PATH, {"in.pfb", "out.pfa"});
        if (r.status != 0) {
            EXPECT_EQ(r.err, "Can't write out.pfa: it is the input file\n") << run;
            ++refused;
        }
        ASSERT_EQ(dir.read("in.pfb"), small_font) << "run " << run;
    }
    EXPECT_GT(refused, 0); // else the link was never met
}

TEST(HexfontConverting, TraceGoesToStandardOutputOnlyWithVerbose)
{
    scratch_dir dir;
    dir.write("f.pfb", small_font);
    expect_runs(HEXFONT_PATH,
                {{"quiet", {.args = {"f.pfb"}}},
                 {"-v",
                  {.args = {"-v", "f.pfb"}},
                  "Type: 1,  plain text, length 12\n"
                  "Type: 2,  binary data, length 2\n"
                  "Type: 1,  plain text, length 13\n"
                  "Type: 3, End of file\n"}},
                dir.path());
    EXPECT_EQ(dir.read("f.pfa"), small_pfa);
}

TEST(HexfontConverting, SegmentLengthsAroundTheLineWidth)
{
    scratch_dir dir;
    for (std::size_t size : {0u, 29u, 30u, 31u, 60u}) {
        dir.write("b.pfb", pfb_segment(2, counting_bytes(size)) + pfb_end());
        expect_run({std::to_string(size)}, dir.run(HEXFONT_PATH, {"b.pfb"}));
        EXPECT_EQ(dir.read("b.pfa"), counting_hex(size)) << size;
    }
    EXPECT_EQ(dir.read("b.pfa"), "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d\n"
                                 "1e1f202122232425262728292a2b2c2d2e2f303132333435363738393a3b\n"
                                 "\n");
}

TEST(HexfontConverting, FailuresKeepWhatWasConvertedBefore)
{
    scratch_dir dir;
    std::string text = pfb_segment(1, "keep\r");
    struct {
        std::string input;
        std::string output;
        std::string err;
    } cases[] = {
        {"", "old", "in.pfb: not a pfb file.\n"}, // nothing converted, nothing replaced
        {text, "keep\n", "in.pfb: not a pfb file.\n"},
        {text + "P", "keep\n", "in.pfb: not a pfb file.\n"},
        {text + "\x80", "keep\n", "Unknown field type: -1\n"},
        {text + "\x80\x07", "keep\n", "Unknown field type: 7\n"},
        {text + bytes("\x80\x02\x05\x00"), "keep\n", "in.pfb: unexpected end of file.\n"},
        {text + pfb_header(2, 3) + "\x01\x02", "keep\n0102", "in.pfb: unexpected end of file.\n"},
        {text + pfb_header(1, 3) + "x", "keep\nx", "in.pfb: unexpected end of file.\n"},
    };
    for (const auto& c : cases) {
        dir.write("in.pfb", c.input);
        dir.write("in.pfa", "old");
        expect_run({c.err, {}, "", c.err, 1}, dir.run(HEXFONT_PATH, {"in.pfb"}));
        EXPECT_EQ(dir.read("in.pfa"), c.output);
    }
}

// A real font: the .t1 form is the clear text, the encrypted part in
// binary and the zeros-and-cleartomark trailer in one file. Cut into PFB
// segments, it must come back as the same text with the binary as hex.
TEST(HexfontRealFont, TextMatchesAndHexDecodesToTheBinaryPart)
{
    const char* path = "/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1";
    ASSERT_TRUE(installed(path, "fonts-urw-base35"));
    std::ifstream file(path, std::ios::binary);
    std::stringstream whole;
    whole << file.rdbuf();
    std::string font = whole.str();

    std::size_t eexec = font.find("currentfile eexec");
    ASSERT_NE(eexec, std::string::npos);
    std::size_t binary_start = font.find_first_of("\r\n", eexec) + 1;
    std::size_t trailer = font.rfind("cleartomark");
    ASSERT_NE(trailer, std::string::npos);
    std::size_t binary_end = font.find_last_not_of("0\r\n", trailer - 1) + 1;
    ASSERT_LT(binary_start, binary_end);
    std::string head = font.substr(0, binary_start);
    std::string binary = font.substr(binary_start, binary_end - binary_start);
    std::string tail = font.substr(binary_end);

    scratch_dir dir;
    dir.write("font.pfb",
              pfb_segment(1, head) + pfb_segment(2, binary) + pfb_segment(1, tail) + pfb_end());
    expect_run({"real font"}, dir.run(HEXFONT_PATH, {"font.pfb"}));
    std::string pfa = dir.read("font.pfa");

    std::string head_out = with_line_feeds(head);
    std::string tail_out = with_line_feeds(tail);
    ASSERT_GT(pfa.size(), head_out.size() + tail_out.size());
    EXPECT_EQ(pfa.substr(0, head_out.size()), head_out);
    EXPECT_EQ(pfa.substr(pfa.size() - tail_out.size()), tail_out);

    std::string hex = pfa.substr(head_out.size(), pfa.size() - head_out.size() - tail_out.size());
    std::string decoded;
    std::istringstream lines(hex);
    std::string line;
    std::size_t line_count = 0;
    while (std::getline(lines, line)) {
        ++line_count;
        ASSERT_LE(line.size(), 60u) << "line " << line_count;
        ASSERT_EQ(line.size() % 2, 0u) << "line " << line_count;
        ASSERT_EQ(line.find_first_not_of("0123456789abcdef"), std::string::npos);
        for (std::size_t i = 0; i < line.size(); i += 2)
            decoded += static_cast<char>(std::stoi(line.substr(i, 2), nullptr, 16));
    }
    EXPECT_EQ(decoded, binary);
    EXPECT_EQ(line_count, binary.size() / 30 + 1);
}
