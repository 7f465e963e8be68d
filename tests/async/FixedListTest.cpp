/*
 * Checks a list that keeps only its newest items up to a bound, first through its visible contents
 * and then through the storage its copies share. The first tests use add, clear and copyWith and
 * compare the snapshots that list returns. The later ones compare versions with plain vectors
 * trimmed in the same way, and limit the size of the buffer. The rule behind them is that a
 * version or snapshot, once taken, is not altered by changes to another.
 */
#include "async/FixedList.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using vantrel::async::FixedList;
using Items = std::vector<std::string>;

namespace {

TEST(FixedList, KeepsTheNewestItemsAtItsBound)
{
    struct Case {
        const char *name;
        std::size_t bound;
        Items initial;
        Items added;
        Items expected;
    };
    const std::vector<Case> cases {
        {"adding past the bound drops the oldest", 3, {}, {"a", "b", "c", "d"}, {"b", "c", "d"}},
        {"construction truncates", 2, {"a", "b", "c"}, {}, {"b", "c"}},
        {"construction then add", 2, {"a", "b", "c"}, {"d"}, {"c", "d"}},
        {"bound 0 keeps everything", 0, {"a", "b"}, {"c", "d", "e"}, {"a", "b", "c", "d", "e"}},
        {"bound 1", 1, {}, {"a", "b"}, {"b"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FixedList<std::string> list(c.bound, c.initial);
        for (const auto &item : c.added) {
            list.add(item);
        }
        EXPECT_EQ(*list.list(), c.expected);
        EXPECT_EQ(list.size(), c.expected.size());
        // Index 0 exists only in a non-empty list; indexing past the end throws.
        if (!c.expected.empty()) {
            EXPECT_EQ(list[0], c.expected.front());
        }
    }
}

TEST(FixedList, SnapshotIsSharedUntilTheNextChangeAndNeverChangesAfterwards)
{
    FixedList<std::string> list(3, {"a", "b", "c"});
    const auto before = list.list();
    // Compares the handles, not the items: with no change in between, the same snapshot is handed
    // out again.
    EXPECT_EQ(list.list(), before);

    list.add("d");
    const auto after = list.list();
    EXPECT_NE(after, before);
    EXPECT_EQ(*before, (Items {"a", "b", "c"}));
    EXPECT_EQ(*after, (Items {"b", "c", "d"}));

    list.clear();
    EXPECT_TRUE(list.list()->empty());
    EXPECT_EQ(*after, (Items {"b", "c", "d"}));
}

TEST(FixedList, CopyWithIsIndependentAndIndexingPastTheEndThrows)
{
    FixedList<int> list(2, {1, 2});
    auto copy = list.copyWith();
    copy.add(3);
    EXPECT_EQ(*list.list(), (std::vector<int> {1, 2}));
    EXPECT_EQ(*copy.list(), (std::vector<int> {2, 3}));
    // The copy takes the bound along, which is why adding 3 dropped the 1.
    EXPECT_EQ(copy.maxLength(), 2U);
    EXPECT_THROW((void)list[2], std::out_of_range);
}

} // namespace

namespace vantrel::async {
namespace {

// Versions share one buffer; every version must keep seeing exactly its own items however the
// others grow, get cleared or compact.
TEST(FixedList, SharedStorageStaysBoundedOverAMillionAdds)
{
    constexpr std::size_t bound = 1000;
    FixedList<int> history(bound);
    std::size_t largest = 0;
    for (int i = 0; i < 1'000'000; ++i) {
        // The state layer's pattern: copy the current version, then add one.
        FixedList<int> next = history.copyWith();
        next.add(i);
        history = std::move(next);
        largest = std::max(largest, history.storageCapacity());
    }
    // Dropped items may linger in the buffer for a while, but a million adds must not push it
    // beyond 2000 slots.
    EXPECT_LE(largest, 2 * bound);
    EXPECT_EQ(history.size(), bound);
    EXPECT_EQ(history[bound - 1], 999'999);
}

TEST(FixedList, VersionsStayIndependentThroughSharingAndCompaction)
{
    FixedList<int> base(100);
    std::vector<int> expectedBase;
    for (int i = 0; i < 250; ++i) {
        base.add(i);
        expectedBase.push_back(i);
    }
    // Leaves 150 to 249, which is what a bound of 100 keeps of 250 adds.
    expectedBase.erase(expectedBase.begin(), expectedBase.end() - 100);

    auto branch = base.copyWith();
    auto tip = base.copyWith();
    std::vector<int> expectedTip = expectedBase;
    for (int i = 0; i < 500; ++i) { // several compactions while others hold the old buffer
        tip.add(1000 + i);
        expectedTip.push_back(1000 + i);
    }
    expectedTip.erase(expectedTip.begin(), expectedTip.end() - 100);
    branch.add(-1); // not at the tip any more: must detach rather than overwrite
    // The branch drops 150 and gains -1; nothing that tip added may appear in it.
    std::vector<int> expectedBranch(expectedBase.begin() + 1, expectedBase.end());
    expectedBranch.push_back(-1);
    auto cleared = base.copyWith();
    cleared.clear();
    // Adding after clear must not write over slots that base still reads.
    cleared.add(7);

    EXPECT_EQ(*base.list(), expectedBase);
    EXPECT_EQ(*tip.list(), expectedTip);
    EXPECT_EQ(*branch.list(), expectedBranch);
    EXPECT_EQ(*cleared.list(), std::vector<int> {7});
    EXPECT_EQ(base[0], expectedBase.front());
    EXPECT_EQ(tip[99], expectedTip.back());
    EXPECT_EQ(tip.size(), 100U);
}

} // namespace
} // namespace vantrel::async
