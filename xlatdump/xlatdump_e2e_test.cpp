// SPDX-License-Identifier: GPL-2.0-or-later
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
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

// Too many arguments wins even when none of them exists; the name in
// messages is fixed whatever the program is called.
TEST(XlatdumpArguments, CountIsCheckedFirst)
{
    search_dir s;
    ASSERT_EQ(symlink(XLATDUMP_PATH, s.dir.file("tabledump").c_str()), 0);
    const std::string none = "xlatdump: fatal: No file given.\n";
    const std::string many = "xlatdump: fatal: Too many arguments.\n";
    const std::vector<run_case> cases = {
        {"none", {}, "", none, 1},
        {"two", {.args = {"a", "b"}}, "", many, 1},
        {"three", {.args = {"a", "b", "c"}}, "", many, 1},
        {"renamed", {.argv0 = "./tabledump"}, "", none, 1},
    };
    for (const run_case& c : cases)
        expect_run(c, s.run_with(c.options));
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

// A bare name is looked up with the ".ocp" suffix in the search path
// alone; a path is taken as written.
TEST(XlatdumpSearch, BareNamesAndPaths)
{
    search_dir s;
    s.dir.write("ocp/hex.ocp", header_only);
    s.dir.write("sub/local.ocp", header_only);
    s.dir.write("here.ocp", header_only);
    s.dir.write("ocp/plain", header_only);
    std::vector<run_case> cases;
    for (const std::string& name :
         {std::string("hex"), std::string("hex.ocp"), std::string("./sub/local.ocp"),
          std::string("./sub/local"), s.dir.file("sub/local.ocp")})
        cases.push_back({name, {.args = {name}}, header_only_dump});
    for (const char* name : {"here", "here.ocp", "plain", "./plain", "missing", "%s%n"})
        cases.push_back({name,
                         {.args = {name}},
                         "",
                         std::string("xlatdump: fatal: ") + name + " not found.\n",
                         1});
    for (const run_case& c : cases)
        expect_run(c, s.run_with(c.options));
}

// What was printed before a failure stays. Lengths near 2^31 are only
// counts to read against: the dump stops at the end of the file instead
// of looping or allocating for them.
TEST(XlatdumpFailures, OutputBeforeTheErrorIsKept)
{
    search_dir s;
    s.dir.write("ocp/cut.ocp", words({9, 1, 1, 0, 0, 1, 0, 1}) + "\x01");
    s.dir.write("ocp/high.ocp", words({7, 1, 1, 0, 0, 0, 0x80000000}));
    s.dir.write("ocp/many.ocp", words({7, 1, 1, 100, 0, 100, 0}));
    s.dir.write("ocp/table.ocp", words({9, 0, 0, 1, 0, 0, 0, 0x7fffffff, 0x41}));
    s.dir.write("ocp/state.ocp",
                words({10, 0, 0, 1, 0, 2, 0, 0, 0x7ffffffe, 0x7fffffff, 0x24000041}));
    const std::string cut = "xlatdump: fatal: Unexpected end of file.\n";
    const std::vector<run_case> cases = {
        {"cut",
         {.args = {"cut"}},
         "ctp_length     :   9(  9)\n"
         "real_ctp_length:   2(  2)\n"
         "ctp_input      :   1(  1)\n"
         "ctp_output     :   1(  1)\n"
         "ctp_no_tables  :   0(  0)\n"
         "ctp_room_tables:   0(  0)\n"
         "ctp_no_states  :   1(  1)\n"
         "ctp_room_states:   0(  0)\n"
         "\n"
         "State  0( 0):   1(  1) entries\n"
         "\n",
         cut,
         1},
        // Header lines of 26 bytes each: the seventh is the last one printed.
        {"high",
         {.args = {"high"}},
         header_only_dump.substr(0, 7 * 26),
         "xlatdump: fatal: First octet > 127.\n",
         1},
        {"many",
         {.args = {"many"}},
         "ctp_length     :   7(  7)\n"
         "real_ctp_length:   0(  0)\n"
         "ctp_input      :   1(  1)\n"
         "ctp_output     :   1(  1)\n"
         "ctp_no_tables  :  64(100)\n"
         "ctp_room_tables:   0(  0)\n"
         "ctp_no_states  :  64(100)\n"
         "ctp_room_states:   0(  0)\n"
         "\n",
         "xlatdump: fatal: Too many tables.\n",
         1},
        {"long table",
         {.args = {"table"}},
         "ctp_length     :   9(  9)\n"
         "real_ctp_length:   2(  2)\n"
         "ctp_input      :   0(  0)\n"
         "ctp_output     :   0(  0)\n"
         "ctp_no_tables  :   1(  1)\n"
         "ctp_room_tables:   0(  0)\n"
         "ctp_no_states  :   0(  0)\n"
         "ctp_room_states:   0(  0)\n"
         "\n"
         "Table  0( 0): 7fffffff(2147483647)entries\n"
         "\n"
         "Table  0( 0), entry   0(  0): 41( 65)\n",
         cut,
         1},
        {"long states",
         {.args = {"state"}},
         "ctp_length     :   a( 10)\n"
         "real_ctp_length:   3(  3)\n"
         "ctp_input      :   0(  0)\n"
         "ctp_output     :   0(  0)\n"
         "ctp_no_tables  :   1(  1)\n"
         "ctp_room_tables:   0(  0)\n"
         "ctp_no_states  :   2(  2)\n"
         "ctp_room_states:   0(  0)\n"
         "\n"
         "Table  0( 0):   0(  0)entries\n"
         "\n"
         "\n"
         "State  0( 0): 7ffffffe(2147483646) entries\n"
         "State  1( 1): 7fffffff(2147483647) entries\n"
         "\n"
         "State  0( 0), entry   0(  0): QLX_STOP            41( 65,`A')\n",
         cut,
         1},
    };
    for (const run_case& c : cases)
        expect_run(c, s.run_with(c.options));
}

// Only lost bytes are a write failure, the first lost block ends the
// dump, and a pipe that is not ready yet loses nothing.
TEST(XlatdumpFailures, HostileStandardOutput)
{
    search_dir s;
    s.dir.write("ocp/hex.ocp", header_only);
    s.dir.write("ocp/cut.ocp", header_only.substr(0, 27));
    std::string table = words({4009, 0, 0, 1, 0, 0, 0, 4000});
    for (std::uint32_t i = 0; i < 4000; ++i)
        table += words({i});
    s.dir.write("ocp/table.ocp", table);
    // Claims more entries than it holds: only a dump that reads on after
    // its output is lost gets to the end of it.
    s.dir.write("ocp/long.ocp", words({9, 0, 0, 1, 0, 0, 0, 0x7fffffff}) + table);
    const std::string table_dump = s.run({"table"}).out;
    ASSERT_GT(table_dump.size(), 100000u);

    const std::string full =
        "xlatdump: fatal: write error on standard output: No space left on device.\n";
    const run_case cases[] = {
        {"full device", {.args = {"hex"}, .stdout_path = "/dev/full"}, "", full, 1},
        // A run that already fails keeps its own message and status.
        {"full device, cut file",
         {.args = {"cut"}, .stdout_path = "/dev/full"},
         "",
         "xlatdump: fatal: Unexpected end of file.\n",
         1},
        {"full device, long file", {.args = {"long"}, .stdout_path = "/dev/full"}, "", full, 1},
        {"closed",
         {.args = {"hex"}, .closed = {1}},
         "",
         "xlatdump: fatal: write error on standard output: Bad file descriptor.\n",
         1},
        {"closed input", {.args = {"hex"}, .closed = {0}}, header_only_dump, "", 0},
        {"non-blocking, read slowly",
         {.args = {"table"}, .nonblocking_output = true, .output_pause_ms = 1},
         table_dump,
         "",
         0},
    };
    for (const run_case& c : cases)
        expect_run(c, s.run_with(c.options));
}

} // namespace
