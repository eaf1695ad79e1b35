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

// A scratch directory with one file per mode the cases need.
class mode_files
{
  public:
    std::string make(const std::string& name, mode_t mode) const
    {
        dir_.write(name, "");
        std::string path = dir_.file(name);
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    std::string make_dir(const std::string& name, mode_t mode) const
    {
        std::string path = dir_.file(name);
        EXPECT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
        EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
        return path;
    }
    const scratch_dir& dir() const
    {
        return dir_;
    }

  private:
    scratch_dir dir_;
};

run_result modecalc(std::vector<std::string> args, const std::string& cwd = {})
{
    return run_program(MODECALC_PATH, {.args = std::move(args), .cwd = cwd, .argv0 = "modecalc"});
}

void expect_result(const std::string& mode, const std::string& file, const std::string& octal)
{
    run_result r = modecalc({mode, file});
    EXPECT_EQ(r.out, octal + "\n") << mode << " on " << file;
    EXPECT_EQ(r.err, "") << mode << " on " << file;
    EXPECT_EQ(r.status, 0) << mode << " on " << file;
}

void expect_failure(const std::vector<std::string>& args, const std::string& message,
                    const std::string& cwd = {})
{
    run_result r = modecalc(args, cwd);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.status, 1);
}

const char* const count_message =
    "modecalc: Need exactly two arguments.\nTry `modecalc --help' for more information.\n";

} // namespace

TEST(ModecalcResult, OperatorsWithoutLettersKeepTheMode)
{
    mode_files files;
    std::string f644 = files.make("f644", 0644);
    for (const char* mode : {"=", "+", "-", "u=r", "a=rwxst", "=,=", "o+s", "u+t"})
        expect_result(mode, f644, "644");
}

TEST(ModecalcResult, AddAndRemovePermissions)
{
    mode_files files;
    std::string f644 = files.make("f644", 0644);
    std::string f666 = files.make("f666", 0666);
    std::string f000 = files.make("f000", 0);
    expect_result("a+x", f644, "755");
    expect_result("go-w", f666, "644");
    expect_result("ug+rw", f000, "660");
    expect_result("-rwx", f666, "0");
    expect_result("a+rwxst", f000, "7777");
    expect_result("o+r,g+w,u+x", f000, "124");
}

TEST(ModecalcResult, SpecialBits)
{
    mode_files files;
    std::string f755 = files.make("f755", 0755);
    std::string f7777 = files.make("f7777", 07777);
    expect_result("u+s", f755, "4755");
    expect_result("g+s", f755, "2755");
    expect_result("o+s", f755, "755");
    expect_result("+t", f755, "1755");
    expect_result("o+t", f755, "1755");
    expect_result("u+t", f755, "755");
    expect_result("+s", f755, "6755");
    expect_result("=", f7777, "7777");
    expect_result("a-s", f7777, "1777");
    expect_result("u-s", f7777, "3777");
    expect_result("o-t", f7777, "6777");
    expect_result("g-t", f7777, "7777");
}

TEST(ModecalcResult, RemovalWinsWhateverTheOrder)
{
    mode_files files;
    std::string f755 = files.make("f755", 0755);
    expect_result("u-x,u+x", f755, "655");
    expect_result("u+x,u-x", f755, "655");
    expect_result("a-w,u+w", f755, "555");
}

TEST(ModecalcResult, FileTypeBitsAreNeverPrinted)
{
    mode_files files;
    std::string dir = files.make_dir("d755", 0755);
    std::string sticky = files.make_dir("d1777", 01777);
    expect_result("=", dir, "755");
    expect_result("=", sticky, "1777");
    expect_result("=", "/dev/null", "666");
}

TEST(ModecalcResult, SymbolicLinkReportsItsTarget)
{
    mode_files files;
    std::string target = files.make("target", 0640);
    std::string link = files.dir().file("link");
    ASSERT_EQ(::symlink("target", link.c_str()), 0);
    expect_result("=", link, "640");
    expect_result("o+r", link, "644");
}

TEST(ModecalcResult, RelativeFileName)
{
    mode_files files;
    files.make("plain", 0600);
    run_result r = modecalc({"g+r", "plain"}, files.dir().path());
    EXPECT_EQ(r.out, "640\n");
    EXPECT_EQ(r.status, 0);
}

TEST(ModecalcErrors, InvalidModeMessages)
{
    mode_files files;
    std::string f644 = files.make("f644", 0644);
    expect_failure({"u", f644}, "modecalc: Invalid mode\n");
    expect_failure({"u+r,", f644}, "modecalc: Invalid mode\n");
    expect_failure({"", f644}, "modecalc: Invalid mode\n");
    expect_failure({"u*r", f644}, "modecalc: Invalid mode\n");
    expect_failure({"u+rz", f644}, "modecalc: Invalid mode.\n");
    expect_failure({"u+r g+w", f644}, "modecalc: Invalid mode.\n");
    expect_failure({"644", f644}, "modecalc: Invalid mode\n");
}

TEST(ModecalcErrors, ModeIsJudgedBeforeTheFile)
{
    expect_failure({"u", "/nonexistent/file"}, "modecalc: Invalid mode\n");
    expect_failure({"u+rz", "/nonexistent/file"}, "modecalc: Invalid mode.\n");
}

TEST(ModecalcErrors, FileThatCannotBeExamined)
{
    mode_files files;
    std::string plain = files.make("plain", 0644);
    std::string dangling = files.dir().file("dangling");
    ASSERT_EQ(::symlink("missing", dangling.c_str()), 0);
    std::string loop = files.dir().file("loop");
    ASSERT_EQ(::symlink("loop", loop.c_str()), 0);

    expect_failure({"=", "missing"}, "modecalc: missing: No such file or directory\n",
                   files.dir().path());
    expect_failure({"u+x", dangling}, "modecalc: " + dangling + ": No such file or directory\n");
    expect_failure({"=", plain + "/x"}, "modecalc: " + plain + "/x: Not a directory\n");
    expect_failure({"=", loop}, "modecalc: " + loop + ": Too many levels of symbolic links\n");
    std::string too_long(5000, 'a');
    expect_failure({"=", too_long}, "modecalc: " + too_long + ": File name too long\n");
    // Like perror, an empty name gets no colon of its own.
    expect_failure({"=", ""}, "modecalc: No such file or directory\n");
}

TEST(ModecalcCommandLine, WrongArgumentCount)
{
    expect_failure({}, count_message);
    expect_failure({"="}, count_message);
    expect_failure({"=", "a", "b"}, count_message);
    expect_failure({"--hel"}, count_message);
    expect_failure({"--helpx", "a", "b"}, count_message);
    expect_failure({"-h"}, count_message);
}

TEST(ModecalcCommandLine, HelpAndVersionWhateverFollows)
{
    const std::string help = "Usage: modecalc MODE FILE\n"
                             "  Print octal permissions of FILE as modified by MODE on standard "
                             "output.\n"
                             "  MODE is a subset of the symbolic permissions accepted by chmod.\n"
                             "  Use MODE = to obtain the unchanged permissions.\n"
                             "\n"
                             "--help      display this help and exit\n"
                             "--version   output version information and exit\n"
                             "\n"
                             "Email bug reports to typeset-tools-bugs@example.org.\n";
    const std::string version =
        "modecalc (kpathsea version 6.3.2)\n"
        "Copyright 2026 the typeset tools developers.\n"
        "There is NO warranty.  You may redistribute this software\n"
        "under the terms of the GNU General Public License.\n"
        "For more information about these matters, see the file named GPL.\n"
        "Primary author of modecalc: the typeset tools developers.\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--help"}, {"--help", "x"}, {"--help", "u", "/nonexistent", "more"}}) {
        run_result r = modecalc(args);
        EXPECT_EQ(r.out, help);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--version"}, {"--version", "--help", "z"}}) {
        run_result r = modecalc(args);
        EXPECT_EQ(r.out, version);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(ModecalcCommandLine, OptionsOnlyCountInFirstPlace)
{
    // Anywhere else "--help" is an operand: here a FILE, then a MODE made
    // of a "-" clause followed by junk.
    expect_failure({"-", "--help"}, "modecalc: --help: No such file or directory\n");
    expect_failure({"--helpx", "/dev/null"}, "modecalc: Invalid mode.\n");
    expect_failure({"=", "--version", "x"}, count_message);
}

TEST(ModecalcCommandLine, MessagesUseTheInvokedName)
{
    run_result r = run_program(MODECALC_PATH, {.args = {"u"}, .argv0 = "./bin/permtool"});
    EXPECT_EQ(r.err,
              "./bin/permtool: Need exactly two arguments.\nTry `./bin/permtool --help' for more "
              "information.\n");
    EXPECT_EQ(r.status, 1);
    r = run_program(MODECALC_PATH, {.args = {"u", "/dev/null"}, .argv0 = "perm"});
    EXPECT_EQ(r.err, "perm: Invalid mode\n");
    r = run_program(MODECALC_PATH, {.args = {"=", "/nonexistent"}, .argv0 = "perm"});
    EXPECT_EQ(r.err, "perm: /nonexistent: No such file or directory\n");
    r = run_program(MODECALC_PATH, {.args = {"--version"}, .argv0 = "perm"});
    EXPECT_EQ(r.out.substr(0, 31), "perm (kpathsea version 6.3.2)\nC");
    EXPECT_NE(r.out.find("Primary author of perm: "), std::string::npos);
    r = run_program(MODECALC_PATH, {.args = {"--help"}, .argv0 = "perm"});
    EXPECT_EQ(r.out.substr(0, 26), "Usage: perm MODE FILE\n  Pr");
}
