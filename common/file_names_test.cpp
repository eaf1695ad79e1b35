// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "file_names.h"

namespace
{

// The suffix as text, checked to be a position inside `name`.
std::string suffix_of(const char* name)
{
    // The helper checks that the result lies between the start of `name` and its terminating NUL
    // before copying the suffix out as text.
    const char* suffix = find_suffix(name);
    EXPECT_GE(suffix, name);
    EXPECT_LE(suffix, name + std::char_traits<char>::length(name));
    return suffix;
}

// Pairs the captured standard output with the returned pointer, because base_name both prints and
// returns.
struct base_name_result {
    std::string printed;
    const char* result;
};

base_name_result call_base_name(const char* path, const char* suffix)
{
    testing::internal::CaptureStdout();
    const char* result = base_name(path, suffix);
    // The flush moves the buffered printf bytes out before the capture is read, or the captured
    // text could come back empty.
    std::fflush(stdout);
    return {testing::internal::GetCapturedStdout(), result};
}

} // namespace

TEST(FindSuffix, StartsAtTheFirstDotOfTheLastComponent)
{
    // The '.' in "dir.d" is ignored because only the last component counts. In ".hidden.pfb" the
    // first dot is at the start, so the whole name is the suffix.
    EXPECT_EQ(suffix_of("dir.d/font.tar.pfb"), ".tar.pfb");
    EXPECT_EQ(suffix_of("font.pfb"), ".pfb");
    EXPECT_EQ(suffix_of(".hidden.pfb"), ".hidden.pfb");
    EXPECT_EQ(suffix_of("dir/.pfb"), ".pfb");
    EXPECT_EQ(suffix_of("font."), ".");
}

TEST(FindSuffix, IsEmptyAtTheEndWhenTheLastComponentHasNoDot)
{
    // A name ending in '/' has an empty last component, so its suffix is the terminating NUL, the
    // same as for a name with no dot.
    const char* names[] = {"font", "a.b/c", "dir.d/", "", "/", "a/b/"};
    for (const char* name : names) {
        const char* suffix = find_suffix(name);
        EXPECT_EQ(*suffix, '\0') << name;
        EXPECT_EQ(suffix, name + std::char_traits<char>::length(name)) << name;
    }
}

// Each case gets a new heap string, so each result is freed. "font.tar.pfb" loses ".tar.pfb", and
// ".PFA" differs from ".pfa" byte for byte, so it is replaced.
TEST(ReplaceSuffix, BuildsANewNameWithTheDirectoryKept)
{
    struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"font.pfb", "font.pfa"},
        {"font", "font.pfa"},
        {"dir.d/font", "dir.d/font.pfa"},
        {"font.tar.pfb", "font.pfa"},
        {"font.PFA", "font.pfa"},
        {"a/b.c.d", "a/b.pfa"},
        {"a/.pfb", "a/.pfa"},
        {"", ".pfa"},
        {"dir/", "dir/.pfa"},
        {"font.pfa.gz", "font.pfa"},
    };
    for (const auto& c : cases) {
        const char* result = replace_suffix(c.name, ".pfa");
        EXPECT_NE(result, c.name) << c.name;
        EXPECT_STREQ(result, c.expected) << c.name;
        std::free(const_cast<char*>(result));
    }
}

TEST(ReplaceSuffix, GivesBackTheSamePointerWhenTheSuffixAlreadyMatches)
{
    const char* name = "x.pfa";
    EXPECT_EQ(replace_suffix(name, ".pfa"), name);
    const char* nested = "d.pfb/font.pfa";
    EXPECT_EQ(replace_suffix(nested, ".pfa"), nested);
    // "dir/font" has an empty suffix, which equals "" exactly, so the pointer comes back.
    const char* bare = "dir/font";
    EXPECT_EQ(replace_suffix(bare, ""), bare);
}

TEST(ReplaceSuffix, EmptyNewSuffixStripsTheOldOne)
{
    const char* result = replace_suffix("dir/font.pfb", "");
    EXPECT_STREQ(result, "dir/font");
    std::free(const_cast<char*>(result));
}

TEST(BaseName, PrintsTheWholeBaseNameAndStripsAMatchingSuffix)
{
    base_name_result r = call_base_name("dir/font.pfb", ".pfb");
    EXPECT_EQ(r.printed, "basename of dir/font.pfb = font.pfb\n");
    EXPECT_STREQ(r.result, "font");
    std::free(const_cast<char*>(r.result));

    r = call_base_name("a/b/c.tar.gz", ".gz");
    EXPECT_EQ(r.printed, "basename of a/b/c.tar.gz = c.tar.gz\n");
    EXPECT_STREQ(r.result, "c.tar");
    std::free(const_cast<char*>(r.result));
}

TEST(BaseName, ReturnsAPointerIntoThePathWhenNothingIsRemoved)
{
    // The suffix ".pfb" (4 bytes) is longer than "pfb" (3), so nothing is compared. The result
    // points just past "dir/".
    const char* path = "dir/pfb"; // the base name is a tail of the suffix
    base_name_result r = call_base_name(path, ".pfb");
    EXPECT_EQ(r.printed, "basename of dir/pfb = pfb\n");
    EXPECT_EQ(r.result, path + 4);

    path = "a/b.pfb"; // differs at the very last pair
    r = call_base_name(path, ".pfa");
    EXPECT_EQ(r.printed, "basename of a/b.pfb = b.pfb\n");
    EXPECT_EQ(r.result, path + 2);

    path = "font.pfb";
    r = call_base_name(path, nullptr);
    EXPECT_EQ(r.printed, "basename of font.pfb = font.pfb\n");
    EXPECT_EQ(r.result, path);

    // The base name of "dir/" is empty, so it returns before any comparison and prints nothing
    // after "= ".
    path = "dir/";
    r = call_base_name(path, ".pfb");
    EXPECT_EQ(r.printed, "basename of dir/ = \n");
    EXPECT_EQ(r.result, path + 4);

    // "font" (4 bytes) is shorter than "xfont" (5), so the base at offset 6 comes back unchanged.
    path = "x.pfb/font";
    r = call_base_name(path, "xfont");
    EXPECT_EQ(r.result, path + 6);
}

TEST(BaseName, IsNullWhenTheBaseNameIsOnlyTheSuffix)
{
    // Base name and suffix are both 4 bytes and match, which gives null rather than an empty
    // string.
    base_name_result r = call_base_name("dir/.pfb", ".pfb");
    EXPECT_EQ(r.printed, "basename of dir/.pfb = .pfb\n");
    EXPECT_EQ(r.result, nullptr);
    EXPECT_EQ(call_base_name(".pfb", ".pfb").result, nullptr);
}

TEST(BaseName, EmptySuffixRemovesNothing)
{
    const char* path = "dir/font.pfb";
    base_name_result r = call_base_name(path, "");
    EXPECT_EQ(r.printed, "basename of dir/font.pfb = font.pfb\n");
    EXPECT_EQ(r.result, path + 4);
    const char* empty = "";
    EXPECT_EQ(call_base_name(empty, "").result, empty);
}

TEST(IsBareName, NeedsNoDotAnywhereAndARelativeName)
{
    EXPECT_EQ(is_bare_name("serif10"), 1);
    // A '/' without a leading one keeps the name relative. "fonts.d/serif10" fails only because of
    // its dot.
    EXPECT_EQ(is_bare_name("fonts/serif10"), 1);
    EXPECT_EQ(is_bare_name("serif10.pfb"), 0);
    EXPECT_EQ(is_bare_name("./serif10"), 0);
    EXPECT_EQ(is_bare_name("/usr/serif10"), 0);
    EXPECT_EQ(is_bare_name("fonts.d/serif10"), 0);
    EXPECT_EQ(is_bare_name("../serif10"), 0);
}
