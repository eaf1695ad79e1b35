// SPDX-License-Identifier: GPL-2.0-or-later
#include "run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace
{

// Ends the forked child after a setup step fails, naming the step and the errno text; _exit skips
// atexit handlers and stdio flushing, and 127 is the status a shell gives for a command it cannot
// run.
[[noreturn]] void child_fail(const char* what)
{
    std::fprintf(stderr, "run_program: %s: %s\n", what, std::strerror(errno));
    _exit(127);
}

// Puts the file at `path` on the child's descriptor `fd`.
void redirect(const std::string& path, int fd, int flags)
{
    // The mode matters only with O_CREAT, that is for stdout; stdin and stdout are redirected
    // before stderr goes to the pipe, so a failure message here is not captured, but the status is
    // 127.
    int opened = open(path.c_str(), flags, 0644);
    if (opened < 0)
        child_fail(path.c_str());
    dup2(opened, fd);
    close(opened);
}

void set_nonblocking(int fd)
{
    // ORs O_NONBLOCK into the current flags so other status flags stay as they were.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

// Builds argv, forks, wires the child's descriptors, then feeds stdin and drains stdout and stderr
// in one poll loop until both reach end of file or the deadline, and reaps the child; a failed
// pipe or fork leaves status at -1.
run_result run_program(const std::string& program, const run_options& options)
{
    run_result result;
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    // A program that never reads its input must not kill the test runner.
    signal(SIGPIPE, SIG_IGN);

    // SUITE_RUN_WRAPPER (say "valgrind -q --error-exitcode=99") runs every
    // program under a checker or an emulator. A test that names its own
    // argv[0] runs bare, unless SUITE_RUN_WRAPPER_ARGV0 gives the wrapper's
    // option that passes it on (qemu's "-0").
    std::vector<std::string> argv_strings;
    const char* wrapper = std::getenv("SUITE_RUN_WRAPPER");
    const char* argv0_option = std::getenv("SUITE_RUN_WRAPPER_ARGV0");
    // Example: wrapper "valgrind -q" and no argv0 gives argv valgrind, -q, program, args; argv0
    // "foo" with no ARGV0 option runs bare as foo, args.
    bool wrapped = wrapper != nullptr && *wrapper != '\0' &&
                   (options.argv0.empty() || (argv0_option != nullptr && *argv0_option != '\0'));
    bool pass_argv0 = wrapped && !options.argv0.empty();
    if (wrapped) {
        std::istringstream words(wrapper);
        for (std::string word; words >> word;)
            argv_strings.push_back(word);
        if (pass_argv0) {
            argv_strings.push_back(argv0_option);
            argv_strings.push_back(options.argv0);
        }
    }
    std::string executable = argv_strings.empty() ? program : argv_strings.front();
    // With qemu-x, "-0" and argv0 "foo", argv becomes qemu-x, -0, foo, program, args.
    argv_strings.push_back(options.argv0.empty() || pass_argv0 ? program : options.argv0);
    argv_strings.insert(argv_strings.end(), options.args.begin(), options.args.end());
    std::vector<char*> argv;
    // The pointers point into argv_strings, which must not change size from here on.
    for (std::string& s : argv_strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    // Set before fork so the child's end carries the flag across exec.
    if (options.nonblocking_input)
        set_nonblocking(in_pipe[0]);
    if (options.nonblocking_output) {
        set_nonblocking(out_pipe[1]);
        set_nonblocking(err_pipe[1]);
    }
    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        // SIG_IGN survives exec while the parent ignores SIGPIPE, so the default is put back
        // unless the test asks otherwise.
        signal(SIGPIPE, options.sigpipe_ignored ? SIG_IGN : SIG_DFL);
        if (options.stdin_path.empty())
            dup2(in_pipe[0], 0);
        else
            redirect(options.stdin_path, 0, O_RDONLY);
        if (options.stdout_path.empty())
            dup2(out_pipe[1], 1);
        else
            redirect(options.stdout_path, 1, O_WRONLY | O_CREAT | O_TRUNC);
        dup2(err_pipe[1], 2);
        // Without this the child would hold the write end of its own stdin pipe and never see end
        // of file there.
        for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
            close(fd);
        // Runs after the dup2 calls, so a listed 0, 1 or 2 really is closed in the program.
        for (int fd : options.closed)
            close(fd);
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0)
            child_fail(options.cwd.c_str());
        // Set before the test's entries so an LC_ALL among them wins; an entry without "=" sets an
        // empty value.
        setenv("LC_ALL", "C", 1);
        for (const std::string& entry : options.env) {
            std::string::size_type eq = entry.find('=');
            setenv(entry.substr(0, eq).c_str(),
                   eq == std::string::npos ? "" : entry.substr(eq + 1).c_str(), 1);
        }
        // execvp searches PATH only for a bare name.
        if (executable.find('/') == std::string::npos)
            execvp(executable.c_str(), argv.data());
        else
            execv(executable.c_str(), argv.data());
        child_fail(executable.c_str());
    }

    // Once the parent drops the child's ends, stdout and stderr reach end of file when the child
    // closes them.
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    // Every read and write in the loop must return EAGAIN rather than stall the other streams.
    set_nonblocking(in_pipe[1]);
    set_nonblocking(out_pipe[0]);
    set_nonblocking(err_pipe[0]);

    using clock = std::chrono::steady_clock;
    auto now = clock::now();
    auto deadline = now + std::chrono::milliseconds(options.timeout_ms);
    auto next_input = now;
    auto next_output = now;
    auto hold_end = now;
    bool holding = false;

    std::size_t written = 0;
    int in_fd = in_pipe[1];
    // With hold_input_until set, the first call starts holding stdin open until hold_end instead
    // of closing it.
    auto finish_input = [&] {
        if (options.hold_input_until > 0 && !holding) {
            holding = true;
            hold_end = clock::now() + std::chrono::milliseconds(options.hold_limit_ms);
            return;
        }
        close(in_fd);
        in_fd = -1;
    };
    if (options.input.empty())
        finish_input();
    int out_fd = out_pipe[0], err_fd = err_pipe[0];
    char buf[65536];
    // Only stdout and stderr keep the loop going; stdin may close earlier or later.
    while (out_fd >= 0 || err_fd >= 0) {
        now = clock::now();
        if (now >= deadline) {
            // The reaping below then reports 128 + 9 = 137.
            kill(pid, SIGKILL);
            result.timed_out = true;
            break;
        }
        // The hold ends when stdout reaches the threshold or time runs out; output_before_eof
        // records which. Example: threshold 6 with "hello\n" echoed closes stdin after 6 bytes.
        if (holding && in_fd >= 0 &&
            (result.out.size() >= options.hold_input_until || now >= hold_end)) {
            result.output_before_eof = result.out.size() >= options.hold_input_until;
            close(in_fd);
            in_fd = -1;
        }
        bool feed = in_fd >= 0 && !holding && now >= next_input;
        bool drain = now >= next_output;
        // wake is the earliest moment a pause or hold ends, capped by the deadline.
        auto wake = deadline;
        if (in_fd >= 0 && !holding && !feed)
            wake = std::min(wake, next_input);
        if ((out_fd >= 0 || err_fd >= 0) && !drain)
            wake = std::min(wake, next_output);
        if (holding && in_fd >= 0)
            wake = std::min(wake, hold_end);
        // duration_cast truncates, so 0.4 ms left would give 0 and a busy loop; the +1 rounds up.
        int wait_ms = static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(wake - now).count() + 1);
        // poll skips entries with a negative descriptor, leaving streams not yet due out of this
        // round.
        pollfd fds[3] = {
            {feed ? in_fd : -1, POLLOUT, 0},
            {drain ? out_fd : -1, POLLIN, 0},
            {drain ? err_fd : -1, POLLIN, 0},
        };
        if (poll(fds, 3, wait_ms) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (feed && fds[0].revents != 0) {
            std::size_t left = options.input.size() - written;
            // Example: 10 bytes with input_chunk 4 go out as 4, 4, 2, with input_pause_ms after
            // each.
            if (options.input_chunk > 0 && left > options.input_chunk)
                left = options.input_chunk;
            ssize_t n = write(in_fd, options.input.data() + written, left);
            if (n > 0) {
                written += static_cast<std::size_t>(n);
                next_input = clock::now() + std::chrono::milliseconds(options.input_pause_ms);
            }
            // SIGPIPE is ignored, so a child that stopped reading shows up as EPIPE here; EAGAIN
            // keeps written and retries on the next round.
            if (n < 0 && errno != EAGAIN) {
                close(in_fd);
                in_fd = -1;
            } else if (written == options.input.size()) {
                finish_input();
            }
        }
        int* read_fds[2] = {&out_fd, &err_fd};
        std::string* sinks[2] = {&result.out, &result.err};
        for (int i = 0; i < 2; ++i) {
            if (*read_fds[i] < 0 || fds[i + 1].revents == 0)
                continue;
            // A slow reader takes 4096 bytes, then pauses both streams for output_pause_ms.
            std::size_t want = options.output_pause_ms > 0 ? 4096 : sizeof buf;
            ssize_t n = read(*read_fds[i], buf, want);
            if (n > 0) {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
                next_output = clock::now() + std::chrono::milliseconds(options.output_pause_ms);
                // Stopping stdout makes the child's next write to it fail with EPIPE or SIGPIPE;
                // out may exceed close_output_after by up to one read.
                if (i == 0 && options.close_output_after > 0 &&
                    result.out.size() >= options.close_output_after) {
                    close(out_fd);
                    out_fd = -1;
                }
            } else if (n == 0 || errno != EAGAIN) {
                close(*read_fds[i]);
                *read_fds[i] = -1;
            }
        }
    }
    // Descriptors still open after a timeout or a poll error.
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0)
            close(fd);
    int wstatus = 0;
    while (waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    // Exit code, or 128 plus the signal number; otherwise status stays -1.
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = 128 + WTERMSIG(wstatus);
    return result;
}

void expect_run(const run_case& expected, const run_result& got)
{
    // A long stream is compared whole but not printed whole.
    auto compare = [&](const char* stream, const std::string& bytes, const std::string& wanted) {
        // Past 4096 bytes, EXPECT_TRUE reports only the sizes instead of printing both strings.
        if (bytes.size() + wanted.size() > 4096)
            EXPECT_TRUE(bytes == wanted) << expected.name << ": " << bytes.size() << " bytes on "
                                         << stream << ", " << wanted.size() << " expected";
        else
            EXPECT_EQ(bytes, wanted) << expected.name << " (" << stream << ")";
    };
    compare("stdout", got.out, expected.out);
    compare("stderr", got.err, expected.err);
    EXPECT_EQ(got.status, expected.status) << expected.name;
    EXPECT_FALSE(got.timed_out) << expected.name;
    // When the expected stdout is shorter than the threshold, the hold can only end by time, so
    // the flag is not checked.
    if (expected.options.hold_input_until > 0 &&
        expected.out.size() >= expected.options.hold_input_until) {
        EXPECT_TRUE(got.output_before_eof) << expected.name;
    }
}

void expect_runs(const std::string& program, const std::vector<run_case>& cases,
                 const std::string& cwd)
{
    for (const run_case& c : cases) {
        // A copy, so filling in cwd leaves the row unchanged.
        run_options options = c.options;
        if (options.cwd.empty())
            options.cwd = cwd;
        expect_run(c, run_program(program, options));
    }
}

bool installed(const char* path, const char* package)
{
    // F_OK checks existence only, not permission to run.
    if (access(path, F_OK) == 0)
        return true;
    ADD_FAILURE() << path << " is missing: install " << package
                  << " (scripts/deps.sh test installs it)";
    return false;
}

scratch_dir::scratch_dir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "suite-test-XXXXXX").string();
    // mkdtemp fills in the Xs in place, so pattern becomes the created path.
    if (mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
    path_ = pattern;
}

scratch_dir::~scratch_dir()
{
    // The error_code overloads keep the destructor from throwing.
    std::error_code ignored;
    // Tests make files read-only or unreadable on purpose; give them back.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::string scratch_dir::file(std::string_view name) const
{
    // name may hold slashes; write creates the folders between.
    return path_ + "/" + std::string(name);
}

void scratch_dir::write(std::string_view name, std::string_view bytes) const
{
    std::filesystem::path target = file(name);
    std::filesystem::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or a failed write both leave the stream false.
    if (!out)
        ADD_FAILURE() << "cannot write " << target;
}

std::string scratch_dir::read(std::string_view name) const
{
    std::ifstream in(file(name), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << file(name);
        // An empty result cannot tell a failed read from an empty file; the recorded failure does.
        return {};
    }
    std::ostringstream contents;
    contents << in.rdbuf();
    return contents.str();
}

bool scratch_dir::exists(std::string_view name) const
{
    struct stat st;
    // lstat, so a dangling symbolic link counts as existing.
    return lstat(file(name).c_str(), &st) == 0;
}

run_result scratch_dir::run(const std::string& program, std::vector<std::string> args,
                            std::string input) const
{
    // Every other option keeps its default, including the 120 s timeout.
    return run_program(program, {.args = std::move(args), .input = std::move(input), .cwd = path_});
}
