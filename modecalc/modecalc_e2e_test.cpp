// SPDX-License-Identifier: GPL-2.0-or-later
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"

namespace
{

// A scratch directory with a file or folder for every mode the rows need,
// named after the mode, and links to them.
void make_files(const scratch_dir& dir)
{
    // Each file is written empty and then given its mode with chmod, so the mode is exact whatever
    // the write left; "%o" names them f0, f644 and so on up to f7777.
    for (mode_t mode : {0, 0644, 0666, 0755, 07777}) {
        char name[16];
        std::snprintf(name, sizeof name, "f%o", static_cast<unsigned>(mode));
        dir.write(name, "");
        EXPECT_EQ(::chmod(dir.file(name).c_str(), mode), 0) << name;
    }
    // mkdir's mode is cut by the umask, so the chmod that follows is what really gives d1777 its
    // sticky bit and d755 its full mode.
    for (mode_t mode : {0755, 01777}) {
        std::string name = mode == 0755 ? "d755" : "d1777";
        EXPECT_EQ(::mkdir(dir.file(name).c_str(), mode), 0) << name;
        EXPECT_EQ(::chmod(dir.file(name).c_str(), mode), 0) << name;
    }
    // The link targets are relative, so they resolve inside the scratch directory: "link" reaches
    // f644, "dangling" reaches nothing, and "loop" names itself, so stat fails with too many
    // levels of symbolic links.
    EXPECT_EQ(::symlink("f644", dir.file("link").c_str()), 0);
    EXPECT_EQ(::symlink("missing", dir.file("dangling").c_str()), 0);
    EXPECT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
}

// Must match help_format in modecalc.cpp character for character, with `name` where the format has
// %s.
std::string help(const std::string& name)
{
    return "Usage: " + name +
           " MODE FILE\n"
           "  Print octal permissions of FILE as modified by MODE on standard output.\n"
           "  MODE is a subset of the symbolic permissions accepted by chmod.\n"
           "  Use MODE = to obtain the unchanged permissions.\n"
           "\n"
           "--help      display this help and exit\n"
           "--version   output version information and exit\n"
           "\n"
           "Email bug reports to typeset-tools-bugs@example.org.\n";
}

// Matches version_format, where the name appears twice: once at the start and once after "Primary
// author of".
std::string version(const std::string& name)
{
    return name +
           " (kpathsea version 6.3.2)\n"
           "Copyright 2026 the typeset tools developers.\n"
           "There is NO warranty.  You may redistribute this software\n"
           "under the terms of the GNU General Public License.\n"
           "For more information about these matters, see the file named GPL.\n"
           "Primary author of " +
           name + ": the typeset tools developers.\n";
}

// The need_two_arguments text as it reaches standard error: the name and ": " in front and a
// newline after, with the name inside the text as well.
std::string count_message(const std::string& name)
{
    return name + ": Need exactly two arguments.\nTry `" + name +
           " --help' for more information.\n";
}

} // namespace

// How each clause sets the masks is the unit tests' business; these rows
// show what reaches the output: octal without leading zeros, no file type
// bits, the target of a link.
TEST(Modecalc, PrintsTheModeAFileWouldGet)
{
    // Relative names such as f644 are given with dir's path passed to expect_runs; the "full path"
    // row passes an absolute name instead.
    scratch_dir dir;
    make_files(dir);
    // Worked rows: "clauses" adds o+r 04, g+w 020 and u+x 0100 to 0, giving 124; "removal wins"
    // adds and removes 0100 on 755, giving 655; "a-s" removes 06000 from 7777, giving 1777;
    // "device" shows that the character device type of /dev/null is dropped and only 666 is
    // printed.
    const std::vector<run_case> cases = {
        {"unchanged", {.args = {"=", "f644"}}, "644\n"},
        {"added", {.args = {"a+x", "f644"}}, "755\n"},
        {"removed", {.args = {"go-w", "f666"}}, "644\n"},
        {"nothing left", {.args = {"-rwx", "f666"}}, "0\n"},
        {"every bit", {.args = {"a+rwxst", "f0"}}, "7777\n"},
        {"clauses", {.args = {"o+r,g+w,u+x", "f0"}}, "124\n"},
        {"special bits kept", {.args = {"=", "f7777"}}, "7777\n"},
        {"special bits removed", {.args = {"a-s", "f7777"}}, "1777\n"},
        {"removal wins", {.args = {"u+x,u-x", "f755"}}, "655\n"},
        {"folder", {.args = {"=", "d755"}}, "755\n"},
        {"sticky folder", {.args = {"=", "d1777"}}, "1777\n"},
        {"device", {.args = {"=", "/dev/null"}}, "666\n"},
        {"link", {.args = {"o+r", "link"}}, "644\n"},
        {"full path", {.args = {"g+w", dir.file("f644")}}, "664\n"},
    };
    expect_runs(MODECALC_PATH, cases, dir.path());
}

// The mode is judged before the file; like perror, an empty file name
// gets no colon of its own.
TEST(Modecalc, FailuresNameTheirCause)
{
    scratch_dir dir;
    make_files(dir);
    // Longer than a path may be, so stat fails with "File name too long", and the whole name is
    // still echoed.
    const std::string too_long(5000, 'a');
    // "octal" fails because '6' is not a who letter and so is taken as the operator; "empty
    // clause" fails because the end of MODE after the comma counts as a missing operator; "blank"
    // fails because the space after "r" is not a comma.
    const std::vector<run_case> cases = {
        {"no operator", {.args = {"u", "f644"}, .argv0 = "m"}, "", "m: Invalid mode\n", 1},
        {"empty clause", {.args = {"u+r,", "f644"}, .argv0 = "m"}, "", "m: Invalid mode\n", 1},
        {"empty mode", {.args = {"", "f644"}, .argv0 = "m"}, "", "m: Invalid mode\n", 1},
        {"octal", {.args = {"644", "f644"}, .argv0 = "m"}, "", "m: Invalid mode\n", 1},
        {"junk", {.args = {"u+rz", "f644"}, .argv0 = "m"}, "", "m: Invalid mode.\n", 1},
        {"blank", {.args = {"u+r g+w", "f644"}, .argv0 = "m"}, "", "m: Invalid mode.\n", 1},
        {"mode first", {.args = {"u", "/nonexistent"}, .argv0 = "m"}, "", "m: Invalid mode\n", 1},
        {"mode first.", {.args = {"u+rz", "/none"}, .argv0 = "m"}, "", "m: Invalid mode.\n", 1},
        {"missing",
         {.args = {"=", "missing"}, .argv0 = "m"},
         "",
         "m: missing: No such file or directory\n",
         1},
        {"dangling",
         {.args = {"u+x", "dangling"}, .argv0 = "m"},
         "",
         "m: dangling: No such file or directory\n",
         1},
        {"not a folder",
         {.args = {"=", "f644/x"}, .argv0 = "m"},
         "",
         "m: f644/x: Not a directory\n",
         1},
        {"loop",
         {.args = {"=", "loop"}, .argv0 = "m"},
         "",
         "m: loop: Too many levels of symbolic links\n",
         1},
        {"too long",
         {.args = {"=", too_long}, .argv0 = "m"},
         "",
         "m: " + too_long + ": File name too long\n",
         1},
        {"empty name", {.args = {"=", ""}, .argv0 = "m"}, "", "m: No such file or directory\n", 1},
    };
    expect_runs(MODECALC_PATH, cases, dir.path());
}

// Options count only in first place; anywhere else "--help" is an
// operand. Messages and texts use the name the program was called by.
TEST(Modecalc, CommandLine)
{
    const std::string count = count_message("m");
    // Options are recognized only as the first argument, by exact match, and before the argument
    // count is checked: "--hel" and "--helpx" are counted as ordinary arguments, while "--help"
    // with extra words still prints help.
    const std::vector<run_case> cases = {
        {"nothing", {.argv0 = "m"}, "", count, 1},
        {"one", {.args = {"="}, .argv0 = "m"}, "", count, 1},
        {"three", {.args = {"=", "a", "b"}, .argv0 = "m"}, "", count, 1},
        {"short help", {.args = {"--hel"}, .argv0 = "m"}, "", count, 1},
        {"long help", {.args = {"--helpx", "a", "b"}, .argv0 = "m"}, "", count, 1},
        {"-h", {.args = {"-h"}, .argv0 = "m"}, "", count, 1},
        {"help", {.args = {"--help"}, .argv0 = "m"}, help("m")},
        {"help, more", {.args = {"--help", "u", "/nonexistent", "more"}, .argv0 = "m"}, help("m")},
        {"version", {.args = {"--version"}, .argv0 = "m"}, version("m")},
        {"version, more", {.args = {"--version", "--help", "z"}, .argv0 = "m"}, version("m")},
        {"help as file",
         {.args = {"-", "--help"}, .argv0 = "m"},
         "",
         "m: --help: No such file or directory\n",
         1},
        {"help as mode",
         {.args = {"--helpx", "/dev/null"}, .argv0 = "m"},
         "",
         "m: Invalid mode.\n",
         1},
        {"version as file", {.args = {"=", "--version", "x"}, .argv0 = "m"}, "", count, 1},
        {"path as name",
         {.args = {"u"}, .argv0 = "./bin/permtool"},
         "",
         count_message("./bin/permtool"),
         1},
    };
    // No directory is passed here, since these rows need no scratch files.
    expect_runs(MODECALC_PATH, cases);
}

// Only lost bytes are a write failure: a failure that writes nothing
// gives its own message alone, wherever standard output goes.
TEST(ModecalcOutput, WriteErrorIsAFailure)
{
    // /dev/full accepts the open but fails every write with "No space left on device".
    const std::string full = "m: write error on standard output: No space left on device\n";
    // `closed` lists descriptors closed before the program starts; with descriptor 1 closed,
    // writes fail with "Bad file descriptor".
    struct {
        std::vector<std::string> args;
        std::string stdout_path;
        std::vector<int> closed;
        std::string err;
        int status;
    } const cases[] = {
        {{"=", "/dev/null"}, "/dev/full", {}, full, 1},
        {{"--help"}, "/dev/full", {}, full, 1},
        {{"--version"}, "/dev/full", {}, full, 1},
        {{"=", "/dev/null"},
         "",
         {1},
         "m: write error on standard output: Bad file descriptor\n",
         1},
        {{"u", "/dev/null"}, "/dev/full", {}, "m: Invalid mode\n", 1},
        {{"u+z", "f"}, "", {1}, "m: Invalid mode.\n", 1},
        {{"=", "/nonexistent"}, "", {1}, "m: /nonexistent: No such file or directory\n", 1},
        {{"=", "/dev/null"}, "", {0}, "", 0},
    };
    for (const auto& c : cases) {
        run_result r = run_program(
            MODECALC_PATH,
            {.args = c.args, .stdout_path = c.stdout_path, .argv0 = "m", .closed = c.closed});
        // Each row is labelled by its first argument, its output path and how many descriptors it
        // closed, so a failing row can be found.
        EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.stdout_path << " " << c.closed.size();
        EXPECT_EQ(r.status, c.status) << c.args[0];
    }
}
