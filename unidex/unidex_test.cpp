// SPDX-License-Identifier: GPL-2.0-or-later
// Unit tests of the reader on failing streams, and of the collation and the
// merge sort on rings built by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "streams.h"
#include "unidex_internal.h"

namespace
{

entry* ring_tail;
int ref_count;

void new_ring()
{
    start_run(stderr);
    ring_tail = ring_head();
    ref_count = 0;
}

// Appends an entry with one ref whose text numbers it in reading order.
entry* append(const std::string& key)
{
    ref* r = &new_node()->as_ref;
    r->title = save_string("");
    r->text = save_string(std::to_string(ref_count++).c_str());
    entry* e = &new_node()->as_entry;
    e->key = save_string(key.c_str());
    e->refs = r;
    ring_tail->next = e;
    ring_tail = e;
    ring_tail->next = ring_head();
    return e;
}

entry* make(const std::string& key)
{
    entry* e = &new_node()->as_entry;
    e->key = save_string(key.c_str());
    return e;
}

int sign(int v)
{
    return (v > 0) - (v < 0);
}

int order(const std::string& a, const std::string& b)
{
    return sign(compare_entries(make(a), make(b)));
}

std::vector<int> ref_numbers(const entry* e)
{
    std::vector<int> numbers;
    for (const ref* r = e->refs; r != nullptr; r = r->next)
        numbers.push_back(std::atoi(r->text));
    std::reverse(numbers.begin(), numbers.end()); // the list is newest first
    return numbers;
}

// Sorts the ring built from `keys` and checks everything the sort promises:
// ascending order, every distinct key exactly once, and each key's refs in
// reading order.
void sort_and_check(const std::vector<std::string>& keys)
{
    new_ring();
    std::map<std::string, std::vector<int>> expected;
    for (const std::string& key : keys) {
        expected[key].push_back(ref_count);
        append(key);
    }
    sort_entries();

    std::size_t count = 0;
    const entry* previous = nullptr;
    for (const entry* e = ring_head()->next; e != ring_head(); e = e->next) {
        ASSERT_LT(count, keys.size()) << "the ring does not come back to its head";
        ++count;
        if (previous != nullptr) {
            EXPECT_LT(compare_entries(previous, e), 0) << previous->key << " / " << e->key;
        }
        auto found = expected.find(e->key);
        ASSERT_NE(found, expected.end()) << "unexpected or repeated key " << e->key;
        EXPECT_EQ(ref_numbers(e), found->second) << e->key;
        expected.erase(found);
        previous = e;
    }
    EXPECT_TRUE(expected.empty()) << expected.size() << " keys lost";
}

// A stream that gives its bytes and then fails, as a bad medium would.
struct failing_source {
    std::string bytes;
    std::size_t at = 0;
};

ssize_t read_then_fail(void* cookie, char* buffer, std::size_t size)
{
    failing_source& source = *static_cast<failing_source*>(cookie);
    if (source.at == source.bytes.size()) {
        errno = EIO;
        return -1;
    }
    std::size_t n = std::min(size, source.bytes.size() - source.at);
    std::memcpy(buffer, source.bytes.data() + source.at, n);
    source.at += n;
    return static_cast<ssize_t>(n);
}

std::FILE* open_failing(failing_source& source)
{
    return fopencookie(&source, "r", {read_then_fail, nullptr, nullptr, nullptr});
}

} // namespace

// Reading that fails midway is reported as a file that cannot be opened;
// what was read whole before the failure stays.
TEST(UnidexReader, ReadErrorMidwayKeepsWhatWasRead)
{
    struct failing_case {
        const char* name;
        std::string index;
        std::vector<std::string> keys;
    };
    const failing_case cases[] = {
        {"between entries", "\\I  {a}, 1.\n\\I  {b}, 2.\n", {"  {a}", "  {b}"}},
        {"inside an entry", "\\I  {a}, 1.\n\\I  {b}, 2\n", {"  {a}"}},
        {"at once", "", {}},
    };
    for (const failing_case& c : cases) {
        captured_output messages;
        start_run(messages.stream());
        failing_source source{c.index};
        std::FILE* stream = open_failing(source);
        read_index(stream, "x.idx");
        std::fclose(stream);
        close_ring();
        std::vector<std::string> keys;
        for (const entry* e = ring_head()->next; e != ring_head(); e = e->next)
            keys.push_back(e->key);
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(messages.text(), "unidex: Couldn't open file x.idx for reading!\n") << c.name;
    }

    // A source file that fails before its title line: no title message, and
    // its index is not to be read.
    captured_output messages;
    start_run(messages.stream());
    failing_source source{"\\input macros\n"};
    std::FILE* stream = open_failing(source);
    EXPECT_FALSE(scan_title(stream, "x.tex"));
    std::fclose(stream);
    EXPECT_EQ(messages.text(), "unidex: Couldn't open file x.tex for reading!\n");
}

TEST(UnidexCompare, OrderOfTheCollationTable)
{
    new_ring();
    EXPECT_EQ(order("  {ab}", "  {abc}"), -1); // "}" is lowest
    EXPECT_EQ(order("  {a b}", "  {a!b}"), -1);
    EXPECT_EQ(order("  {a\x01}", "  {a!}"), -1); // control bytes before punctuation
    EXPECT_EQ(order("  {a/}", "  {a:}"), -1);
    EXPECT_EQ(order("  {a@}", "  {a[}"), -1);
    EXPECT_EQ(order("  {a`}", "  {a{}}"), -1);
    EXPECT_EQ(order("  {a~}", "  {a_}"), -1); // "_" after the punctuation...
    EXPECT_EQ(order("  {a_}", "  {aa}"), -1); // ...and before the letters
    EXPECT_EQ(order("  {z}", "  {0}"), -1);   // digits last
    EXPECT_EQ(order("  {8}", "  {9}"), -1);
    EXPECT_EQ(order("  {Zeta}", "  {alpha}"), 1); // case folded first
}

TEST(UnidexCompare, TiesAreBrokenByBytesThenTypeCode)
{
    new_ring();
    EXPECT_EQ(order("  {ABC}", "  {abc}"), -1);
    EXPECT_EQ(order("  {abC}", "  {aBc}"), 1); // the first differing byte decides
    EXPECT_EQ(order("  {abc}", "  {abc}"), 0);
    EXPECT_EQ(order("\\${x}", "  {x}"), 1);
    EXPECT_EQ(order("\\&{x}", "\\.{x}"), -1);
    // Type-code characters compare as signed bytes.
    EXPECT_EQ(order("\xe9 {x}", "  {x}"), -1);
}

TEST(UnidexCompare, SentinelsBoundEveryKey)
{
    new_ring();
    for (const char* key : {"  {}", "  {}}", "  {\x01}", "  {9999}", "  {\x7f}", "  {\x80}",
                            "  {\x80\x80}", "  {\xff}", "\xff\xff{\x80}"}) {
        entry* e = make(key);
        EXPECT_GT(compare_entries(e, ring_head()), 0) << key;
        EXPECT_LT(compare_entries(ring_head(), e), 0) << key;
        EXPECT_LT(compare_entries(e, run_end()), 0) << key;
        EXPECT_GT(compare_entries(run_end(), e), 0) << key;
    }
    EXPECT_EQ(compare_entries(run_end(), run_end()), 0);
    EXPECT_EQ(compare_entries(ring_head(), ring_head()), 0);
    // Same bytes as the end marker's key, yet an entry of its own.
    EXPECT_NE(compare_entries(make(run_end()->key), run_end()), 0);
}

TEST(UnidexCompare, KeysOutsideTheOrderAreTotallyOrdered)
{
    new_ring();
    const std::vector<std::string> keys = {"  {\x7f}",     "  {\x81}", "  {\xff}", "  {\x80}",
                                           "  {\x7f\x7f}", "  {}",     "  {a}",    " \xff{\x7f}"};
    for (const std::string& a : keys) {
        for (const std::string& b : keys) {
            EXPECT_EQ(order(a, b), -order(b, a)) << a << " / " << b;
            EXPECT_EQ(order(a, b) == 0, a == b) << a << " / " << b;
        }
    }
}

TEST(UnidexJoinRefs, KeeperReferencesComeFirstInReadingOrder)
{
    new_ring();
    entry* keeper = append("  {k}");
    entry* other = append("  {k}");
    ref* newer = &new_node()->as_ref;
    newer->text = save_string("9");
    newer->next = other->refs;
    other->refs = newer;
    join_refs(keeper, other);
    EXPECT_EQ(ref_numbers(keeper), (std::vector<int>{0, 1, 9}));
}

TEST(UnidexSort, SmallRings)
{
    sort_and_check({});
    sort_and_check({"  {only}"});
    sort_and_check({"  {a}", "  {a}"});
    sort_and_check({"  {b}", "  {a}"});
}

TEST(UnidexSort, SortedReversedAndAllEqual)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 500; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "  {k%04d}", i);
        keys.push_back(key);
    }
    sort_and_check(keys);
    std::reverse(keys.begin(), keys.end());
    sort_and_check(keys);
    sort_and_check(std::vector<std::string>(1000, "  {same}"));
}

TEST(UnidexSort, AlternatingKeys)
{
    std::vector<std::string> keys;
    for (int i = 0; i < 701; ++i)
        keys.push_back(i % 2 == 0 ? "  {b}" : "  {a}");
    sort_and_check(keys);
    keys.clear();
    for (int i = 0; i < 300; ++i)
        keys.push_back(i % 2 == 0 ? "  {k" + std::to_string(i) + "}" : "  {a}");
    sort_and_check(keys);
}

TEST(UnidexSort, ManyEqualKeysAcrossFiles)
{
    // Twenty "files", each a shuffled mix of a few hundred shared keys, so
    // that equal keys meet in every pass and in both kinds of merge.
    std::mt19937 random(12345);
    std::vector<std::string> keys;
    for (int file = 0; file < 20; ++file) {
        std::vector<std::string> one_file;
        for (int i = 0; i < 250; ++i)
            one_file.push_back("  {key" + std::to_string(random() % 300) + "}");
        std::sort(one_file.begin(), one_file.end());
        if (file % 3 == 0)
            std::shuffle(one_file.begin(), one_file.end(), random);
        keys.insert(keys.end(), one_file.begin(), one_file.end());
    }
    sort_and_check(keys);
}

TEST(UnidexSort, KeysOutsideTheOrderStayWhole)
{
    std::mt19937 random(7);
    const std::vector<std::string> pool = {"  {\x7f}",  "  {\x80}", "  {\xff}",  "  {\x80\x80}",
                                           "\\${\x81}", "  {a}",    "  {\x7f}}", "  {}"};
    std::vector<std::string> keys;
    for (int i = 0; i < 400; ++i)
        keys.push_back(pool[random() % pool.size()]);
    sort_and_check(keys);
}

TEST(UnidexSort, EveryNumberOfRuns)
{
    // Runs of three ascending keys that all end at the same key, so that
    // equal keys meet in merges of every size, however the runs are paired.
    for (int runs = 1; runs <= 40; ++runs) {
        std::vector<std::string> keys;
        for (int r = 0; r < runs; ++r) {
            keys.push_back("  {k" + std::to_string(r % 3) + "}");
            keys.push_back("  {k" + std::to_string(3 + r % 4) + "}");
            keys.push_back("  {k9}");
        }
        sort_and_check(keys);
    }
}

// Entries with reference lists of every length, and more output than is
// gathered at once: every list turned around, every piece in its place.
TEST(UnidexWriteIndex, ManyEntriesWithListsOfEveryLength)
{
    new_ring();
    std::string expected = "\\input unidexmac\n";
    std::string long_text(90, 't');
    for (int i = 0; i < 400; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "  {k%03d_}", i);
        ref* newest = nullptr;
        int length = 1 + (i * 7) % 23;
        expected += "\\I{k" + std::string(key + 4, 3) + "\\_}";
        for (int k = 0; k < length; ++k) {
            ref* r = &new_node()->as_ref;
            bool titled = k % 5 == 0;
            r->title = titled ? save_string(("Vol " + std::to_string(k)).c_str()) : nullptr;
            std::string text = std::to_string(i) + "." + std::to_string(k) + long_text;
            r->text = save_string(text.c_str());
            r->next = newest;
            newest = r;
            if (titled)
                expected += "\\unskip, {\\sc Vol " + std::to_string(k) + "}~";
            expected += text + (k + 1 < length ? "\n" : ".\n");
        }
        entry* e = &new_node()->as_entry;
        e->key = save_string(key);
        e->refs = newest;
        ring_tail->next = e;
        ring_tail = e;
    }
    entry* odd = &new_node()->as_entry;
    odd->key = save_string("xy{odd}");
    odd->refs = &new_node()->as_ref;
    odd->refs->text = save_string("1");
    ring_tail->next = odd;
    odd->next = ring_head();
    expected += "\\I{odd}1.\n\\fin\n";
    ASSERT_GT(expected.size(), std::size_t{1} << 17);

    captured_output out;
    captured_output messages;
    static output index_out;
    output_start(index_out, out.stream(), "standard output");
    write_index(index_out, messages.stream());
    EXPECT_EQ(output_finish(index_out, unidex_style, messages.stream()), 0);
    EXPECT_EQ(out.text(), expected);
    EXPECT_EQ(messages.text(), "unidex: `xy{odd}' has unknown format!\n");
}
