// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "test_words.h"

#include "run_program.h"

namespace
{

// A search set-up of the test's own: an empty configuration file, so that
// the library neither warns nor reads an installed one, and a folder of
// translation files for bare names.
struct search_dir {
    scratch_dir dir;
    search_dir()
    {
        dir.write("cnf/texmf.cnf", "");
        dir.write("ocp/.keep", "");
    }
    run_result run(std::vector<std::string> args) const
    {
        return run_with({.args = std::move(args)});
    }
    run_result run_with(run_options options) const
    {
        options.cwd = dir.path();
        options.env = {"TEXMFCNF=" + dir.file("cnf"), "OCPINPUTS=" + dir.file("ocp")};
        return run_program(XLATDUMP_PATH, options);
    }
};

TEST(XlatdumpArguments, CountIsCheckedFirst)
{
    search_dir s;
    run_result r = s.run({});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "xlatdump: fatal: No file given.\n");
    EXPECT_EQ(r.status, 1);
    // Too many arguments wins even when none of them exists.
    r = s.run({"a", "b"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "xlatdump: fatal: Too many arguments.\n");
    EXPECT_EQ(r.status, 1);
    r = s.run({"a", "b", "c"});
    EXPECT_EQ(r.err, "xlatdump: fatal: Too many arguments.\n");
}

TEST(XlatdumpArguments, PrefixIsTheFixedProgramName)
{
    search_dir s;
    ASSERT_EQ(symlink(XLATDUMP_PATH, s.dir.file("tabledump").c_str()), 0);
    run_result r = run_program(XLATDUMP_PATH, {.env = {"TEXMFCNF=" + s.dir.file("cnf")},
                                               .argv0 = s.dir.file("tabledump")});
    EXPECT_EQ(r.err, "xlatdump: fatal: No file given.\n");
    EXPECT_EQ(r.status, 1);
}

// A caller may start the program with no words at all in its command line.
TEST(XlatdumpArguments, EmptyCommandLine)
{
    search_dir s;
    std::string cnf = "TEXMFCNF=" + s.dir.file("cnf");
    char* argv[] = {nullptr};
    char* envp[] = {cnf.data(), const_cast<char*>("LC_ALL=C"), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string err_path = s.dir.file("err");
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT, 0644);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, XLATDUMP_PATH, &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(s.dir.read("err"), "xlatdump: fatal: No file given.\n");
}

TEST(XlatdumpSearch, BareNameThroughSearchPath)
{
    search_dir s;
    s.dir.write("ocp/hex.ocp", header_only);
    for (const char* name : {"hex", "hex.ocp"}) {
        run_result r = s.run({name});
        EXPECT_EQ(r.out, header_only_dump) << name;
        EXPECT_EQ(r.err, "") << name;
        EXPECT_EQ(r.status, 0) << name;
    }
}

TEST(XlatdumpSearch, PathsAreTakenAsWritten)
{
    search_dir s;
    s.dir.write("sub/local.ocp", header_only);
    for (std::string name : {std::string("./sub/local.ocp"), std::string("./sub/local"),
                             s.dir.file("sub/local.ocp")}) {
        run_result r = s.run({name});
        EXPECT_EQ(r.out, header_only_dump) << name;
        EXPECT_EQ(r.status, 0) << name;
    }
}

TEST(XlatdumpSearch, NotFoundNamesTheArgument)
{
    search_dir s;
    // The working directory is not searched for a bare name.
    s.dir.write("here.ocp", header_only);
    // Only the ".ocp" suffix is looked up.
    s.dir.write("ocp/plain", header_only);
    for (const char* name : {"here", "here.ocp", "plain", "./plain", "missing", "%s%n"}) {
        run_result r = s.run({name});
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(r.err, std::string("xlatdump: fatal: ") + name + " not found.\n");
        EXPECT_EQ(r.status, 1) << name;
    }
}

TEST(XlatdumpFailures, OutputBeforeTheErrorIsKept)
{
    search_dir s;
    s.dir.write("ocp/cut.ocp", words({9, 1, 1, 0, 0, 1, 0, 1}) + "\x01");
    run_result r = s.run({"cut"});
    EXPECT_EQ(r.out, "ctp_length     :   9(  9)\n"
                     "real_ctp_length:   2(  2)\n"
                     "ctp_input      :   1(  1)\n"
                     "ctp_output     :   1(  1)\n"
                     "ctp_no_tables  :   0(  0)\n"
                     "ctp_room_tables:   0(  0)\n"
                     "ctp_no_states  :   1(  1)\n"
                     "ctp_room_states:   0(  0)\n"
                     "\n"
                     "State  0( 0):   1(  1) entries\n"
                     "\n");
    EXPECT_EQ(r.err, "xlatdump: fatal: Unexpected end of file.\n");
    EXPECT_EQ(r.status, 1);

    s.dir.write("ocp/high.ocp", words({7, 1, 1, 0, 0, 0, 0x80000000}));
    r = s.run({"high"});
    // Header lines of 26 bytes each: the seventh is the last one printed.
    EXPECT_EQ(r.out, header_only_dump.substr(0, 7 * 26));
    EXPECT_EQ(r.err, "xlatdump: fatal: First octet > 127.\n");
    EXPECT_EQ(r.status, 1);

    s.dir.write("ocp/many.ocp", words({7, 1, 1, 100, 0, 100, 0}));
    r = s.run({"many"});
    EXPECT_EQ(r.out, "ctp_length     :   7(  7)\n"
                     "real_ctp_length:   0(  0)\n"
                     "ctp_input      :   1(  1)\n"
                     "ctp_output     :   1(  1)\n"
                     "ctp_no_tables  :  64(100)\n"
                     "ctp_room_tables:   0(  0)\n"
                     "ctp_no_states  :  64(100)\n"
                     "ctp_room_states:   0(  0)\n"
                     "\n");
    EXPECT_EQ(r.err, "xlatdump: fatal: Too many tables.\n");
    EXPECT_EQ(r.status, 1);

    s.dir.write("ocp/states.ocp", words({7, 1, 1, 99, 0, 100, 0}));
    r = s.run({"states"});
    EXPECT_EQ(r.err, "xlatdump: fatal: Too many states.\n");
    EXPECT_EQ(r.status, 1);
}

// Lengths near 2^31 are only counts to read against: the dump stops at the
// end of the file instead of looping or allocating for them.
TEST(XlatdumpFailures, AbsurdLengthsEndAtTheEndOfTheFile)
{
    search_dir s;
    s.dir.write("ocp/table.ocp", words({9, 0, 0, 1, 0, 0, 0, 0x7fffffff, 0x41}));
    run_result r = s.run({"table"});
    std::string tail = "Table  0( 0): 7fffffff(2147483647)entries\n"
                       "\n"
                       "Table  0( 0), entry   0(  0): 41( 65)\n";
    ASSERT_GT(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.err, "xlatdump: fatal: Unexpected end of file.\n");
    EXPECT_EQ(r.status, 1);

    s.dir.write("ocp/state.ocp",
                words({10, 0, 0, 1, 0, 2, 0, 0, 0x7ffffffe, 0x7fffffff, 0x24000041}));
    r = s.run({"state"});
    tail = "State  0( 0): 7ffffffe(2147483646) entries\n"
           "State  1( 1): 7fffffff(2147483647) entries\n"
           "\n"
           "State  0( 0), entry   0(  0): QLX_STOP            41( 65,`A')\n";
    ASSERT_GT(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
    EXPECT_EQ(r.err, "xlatdump: fatal: Unexpected end of file.\n");
    EXPECT_EQ(r.status, 1);
}

} // namespace
