// SPDX-License-Identifier: GPL-2.0-or-later
#include "modecalc_internal.h"

#include <sys/stat.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "streams.h"

namespace
{

// A MODE that must parse, with the two masks it must produce.
struct parse_case {
    const char* mode;
    unsigned add_mask;
    unsigned remove_mask;
};

// ASSERT_EQ leaves only this helper, so on a parse failure the mask checks are skipped and the
// calling loop goes on to the next case.
void expect_masks(const parse_case& c)
{
    mode_masks masks;
    ASSERT_EQ(parse_mode(c.mode, &masks), mode_error::none) << c.mode;
    EXPECT_EQ(masks.add_mask, c.add_mask) << c.mode;
    EXPECT_EQ(masks.remove_mask, c.remove_mask) << c.mode;
}

// The masks are thrown away; these callers check only which error is reported.
mode_error parse_only(std::string_view mode)
{
    mode_masks masks;
    return parse_mode(mode, &masks);
}

} // namespace

TEST(ModecalcParseMode, WhoLettersLimitPermissionLetters)
{
    // Worked rows: "ou+srr" has who bits 05707, so s becomes 04000 and r becomes 0404, giving
    // 04404; "o+s" gives 0 because 06000 & 01007 is 0; "uuggu+xxr" repeats letters harmlessly and
    // gives 0550.
    static const parse_case cases[] = {
        {"u+rwx", 0700, 0},     {"g+rwx", 0070, 0},   {"o+rwx", 0007, 0}, {"a+rwx", 0777, 0},
        {"+rwx", 0777, 0},      {"ug+rw", 0660, 0},   {"go-w", 0, 0022},  {"u+s", 04000, 0},
        {"g+s", 02000, 0},      {"o+s", 0, 0},        {"+s", 06000, 0},   {"a+st", 07000, 0},
        {"u+t", 0, 0},          {"g+t", 0, 0},        {"o+t", 01000, 0},  {"+t", 01000, 0},
        {"uuggu+xxr", 0550, 0}, {"ou+srr", 04404, 0}, {"au-x", 0, 0111},  {"ugo+s", 06000, 0},
    };
    for (const parse_case& c : cases)
        expect_masks(c);
}

TEST(ModecalcParseMode, EqualsAndEmptyClausesChangeNothing)
{
    // "=" never touches the masks, and a clause with no permission letters adds nothing to either
    // mask.
    static const parse_case cases[] = {
        {"=", 0, 0},       {"+", 0, 0},     {"-", 0, 0},     {"u=r", 0, 0},
        {"a=rwxst", 0, 0}, {"=,=,=", 0, 0}, {"u+,g-", 0, 0},
    };
    for (const parse_case& c : cases)
        expect_masks(c);
}

TEST(ModecalcParseMode, ClausesGatherIntoBothMasks)
{
    // Both orders of "u+x" and "u-x" give the same masks, because clauses only gather bits;
    // apply_mode then lets the removal win.
    static const parse_case cases[] = {
        {"u+x,u-x", 0100, 0100}, {"u-x,u+x", 0100, 0100},         {"u+r,g+w,o+x", 0421, 0},
        {"a-w,u+w", 0200, 0222}, {"u=rwx,g+s,o-t", 02000, 01000},
    };
    for (const parse_case& c : cases)
        expect_masks(c);
}

TEST(ModecalcParseMode, MissingOrWrongOperator)
{
    // Every one of these reaches a character that is neither a who letter nor an operator: ",u+r"
    // takes ',' as the operator, "x+r" and "U+r" take 'x' and 'U', and "u+r," and "u+r,g" end
    // where an operator should be.
    for (const char* mode : {"", "u", "ug", "a", "u+r,", ",u+r", "u+r,,g+w", "u*r", "uz", "U+r",
                             "r", "x+r", "u+r,g", "u+r,g*w"})
        EXPECT_EQ(parse_only(mode), mode_error::bad_operator) << '"' << mode << '"';
}

TEST(ModecalcParseMode, JunkAfterPermissionLetters)
{
    // After the permission letters, only a comma or the end of MODE may follow: "--help" reads '-'
    // as the operator and then stops at the second '-'; "u+X" and "u+rR" fail on the capital
    // letter.
    for (const char* mode :
         {"u+rz", "u+r u", "a=rwx+", "u+X", "+r-w", "u+r;g+w", "u+rR", "--help", "u+r,g+wq"})
        EXPECT_EQ(parse_only(mode), mode_error::bad_separator) << '"' << mode << '"';
}

TEST(ModecalcParseMode, OperatorErrorWinsOverTrailingJunk)
{
    // The operator is judged before whatever follows the letters.
    EXPECT_EQ(parse_only("u*rz"), mode_error::bad_operator);
}

TEST(ModecalcParseMode, NulBytesAreOrdinaryBadCharacters)
{
    // A NUL taken as the operator gives the operator error; a NUL after the letters gives the
    // separator error.
    EXPECT_EQ(parse_only(std::string_view("u\0+r", 4)), mode_error::bad_operator);
    EXPECT_EQ(parse_only(std::string_view("u+r\0", 4)), mode_error::bad_separator);
}

TEST(ModecalcApplyMode, AddThenRemoveOnLowTwelveBits)
{
    // 0100644 loses its file type bits and gains 0111, giving 0755.
    EXPECT_EQ(apply_mode(0100644, {0111, 0}), 0755u);
    EXPECT_EQ(apply_mode(0100666, {0, 0022}), 0644u);
    EXPECT_EQ(apply_mode(0100755, {0100, 0100}), 0655u);
    EXPECT_EQ(apply_mode(0040755, {0, 0}), 0755u);
    // Removing all three special bits from 07777 leaves 0777.
    EXPECT_EQ(apply_mode(0107777, {0, 07000}), 0777u);
    EXPECT_EQ(apply_mode(0, {07777, 0}), 07777u);
    // Every bit above the low twelve is dropped, even with no masks.
    EXPECT_EQ(apply_mode(0xFFFFFFFFu, {0, 0}), 07777u);
}

namespace
{

// Runs the whole program in-process on MODE and FILE; gives its standard
// output, or "failed: " and its messages.
std::string run_in_process(const std::string& mode, const std::string& file)
{
    captured_output out;
    captured_output err;
    std::vector<std::string> words = {"modecalc", mode, file};
    // The argv pointers point into `words`, so their strings are writable, as argv strings are.
    char* argv[] = {words[0].data(), words[1].data(), words[2].data(), nullptr};
    int status = run_modecalc(3, argv, nullptr, out.stream(), err.stream());
    // On failure the result starts with "failed: ", which never equals an octal mode line, so a
    // mismatch shows the messages.
    return status == 0 ? out.text() : "failed: " + err.text();
}

} // namespace

// For single clauses with explicit who letters and "+" or "-", the answer
// must be what the system's chmod really does to a file. One shell runs
// every chmod, which keeps a few hundred cases quick even when sanitized.
TEST(ModecalcChmodCrossCheck, RandomSingleClauses)
{
    scratch_dir dir;
    // A fixed seed keeps the same 300 cases on every run.
    std::mt19937 random(20261208);
    static const char who[] = "ugoa";
    static const char perms[] = "rwxst";
    const int case_count = 300;
    std::vector<std::string> modes;
    std::vector<std::string> predicted;
    std::string script;
    for (int i = 0; i < case_count; ++i) {
        std::string mode;
        // One to three who letters, possibly repeated, are always given; with no who letters,
        // chmod would apply the umask, while parse_mode uses all twelve bits.
        int who_count = 1 + static_cast<int>(random() % 3);
        for (int k = 0; k < who_count; ++k)
            mode += who[random() % 4];
        mode += random() % 2 == 0 ? '+' : '-';
        // Zero to four permission letters, so empty clauses such as "u+" are covered too.
        int perm_count = static_cast<int>(random() % 5);
        for (int k = 0; k < perm_count; ++k)
            mode += perms[random() % 5];
        // Any of the 12 permission bits, including the special ones.
        mode_t start = static_cast<mode_t>(random() % 010000);

        std::string name = "f" + std::to_string(i);
        dir.write(name, "");
        ASSERT_EQ(::chmod(dir.file(name).c_str(), start), 0);
        char start_text[16];
        std::snprintf(start_text, sizeof start_text, "%o", static_cast<unsigned>(start));
        modes.push_back(mode + " on " + start_text);
        // The prediction is made now, while the file still has its starting mode, before the shell
        // runs any chmod.
        predicted.push_back(run_in_process(mode, dir.file(name)));
        // The mode is quoted for the shell, and the first failing chmod ends the script with
        // status 1, which the ASSERT below reports.
        script += "chmod '" + mode + "' " + name + " || exit 1\n";
    }
    // One shell process for all cases; the working directory is dir, so the bare names f<i> in the
    // script resolve.
    run_result r = run_program("/bin/sh", {.args = {"-c", script}, .cwd = dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;

    for (int i = 0; i < case_count; ++i) {
        struct stat info;
        ASSERT_EQ(::stat(dir.file("f" + std::to_string(i)).c_str(), &info), 0);
        char actual[16];
        // The trailing newline and the 07777 mask make this match modecalc's "%o\n" output,
        // without the file type bits.
        std::snprintf(actual, sizeof actual, "%o\n", static_cast<unsigned>(info.st_mode & 07777u));
        EXPECT_EQ(predicted[i], actual) << modes[i];
    }
}
