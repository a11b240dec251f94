// The engine's one sort: orders for every length around the merge runs'
// edges, alike elements kept in their order, and elements of another size.
#include "engine/reference/stable_sort.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An element with a key to sort by and a tag to tell alike keys apart.
struct Tagged {
    int key;
    char tag;
};

bool KeyBefore(const void *a, const void *b) { return ((const Tagged *)a)->key < ((const Tagged *)b)->key; }

// "3a 1b" for the keys and tags, in order.
std::string Shown(const std::vector<Tagged> &items) {
    std::string shown;
    for (const Tagged &t : items) shown += (shown.empty() ? "" : " ") + std::to_string(t.key) + t.tag;
    return shown;
}

TEST(StableSort, OrdersAndKeepsAlikeElementsInTheirOrder) {
    struct Case {
        std::vector<Tagged> items;
        const char *expected;
    };
    const Case cases[] = {
        {{}, ""},
        {{{5, 'a'}}, "5a"},
        {{{2, 'a'}, {1, 'b'}}, "1b 2a"},
        {{{1, 'a'}, {1, 'b'}}, "1a 1b"},
        {{{3, 'a'}, {2, 'b'}, {1, 'c'}}, "1c 2b 3a"},
        {{{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}}, "1b 1d 2a 2c"},
        // Five: a run of four merged with a run of one.
        {{{4, 'a'}, {0, 'b'}, {4, 'c'}, {0, 'd'}, {2, 'e'}}, "0b 0d 2e 4a 4c"},
        // Seven, already in order and reversed.
        {{{1, 'a'}, {2, 'b'}, {3, 'c'}, {4, 'd'}, {5, 'e'}, {6, 'f'}, {7, 'g'}}, "1a 2b 3c 4d 5e 6f 7g"},
        {{{7, 'a'}, {6, 'b'}, {5, 'c'}, {4, 'd'}, {3, 'e'}, {2, 'f'}, {1, 'g'}}, "1g 2f 3e 4d 5c 6b 7a"},
        // Nine, all alike: nothing moves.
        {{{0, 'a'}, {0, 'b'}, {0, 'c'}, {0, 'd'}, {0, 'e'}, {0, 'f'}, {0, 'g'}, {0, 'h'}, {0, 'i'}},
         "0a 0b 0c 0d 0e 0f 0g 0h 0i"},
        {{{9, 'a'}, {-3, 'b'}, {9, 'c'}, {5, 'd'}, {-3, 'e'}, {0, 'f'}, {5, 'g'}, {-3, 'h'}, {9, 'i'}},
         "-3b -3e -3h 0f 5d 5g 9a 9c 9i"},
    };
    for (const Case &c : cases) {
        std::vector<Tagged> items = c.items;
        StableSort(items.data(), items.size(), sizeof(Tagged), KeyBefore);
        EXPECT_EQ(Shown(items), c.expected) << "from " << Shown(c.items);
    }
}

// Longest first, as the engine removes folders deepest first: pointers to
// the names are sorted, the names stay where they are.
TEST(StableSort, SortsPointersToRecords) {
    const std::vector<std::string> folders = {"a", "a\\b\\c", "x", "a\\b", "x\\y"};
    std::vector<const std::string *> order;
    for (const std::string &f : folders) order.push_back(&f);
    StableSort(order.data(), order.size(), sizeof order[0], LongerStringFirst);
    std::string shown;
    for (const std::string *f : order) shown += *f + "|";
    EXPECT_EQ(shown, "a\\b\\c|a\\b|x\\y|a|x|");
    EXPECT_EQ(folders[0], "a");
}

}  // namespace
