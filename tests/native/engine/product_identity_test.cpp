// The product's id and version: which ids and versions are taken, and the
// order of versions that decides between an upgrade, a repair and a
// refused downgrade.
#include "engine/reference/product_identity.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// An id starts with a letter or digit and goes on with letters, digits, '.', '-' or '_', up to 100
// characters. The braced form counts its braces in those 100 and needs a non-empty body with no
// inner braces. Blanks, slashes, quotes and a non-ASCII byte are refused.
TEST(ProductId, TakesPlainIdsAndTheGuidForm) {
    struct Case {
        std::string id;
        bool good;
    } cases[] = {
        {"TrnxDemo", true},
        {"Trnx.Demo-2_x", true},
        {"7zip", true},
        {"{6F9619FF-8B86-D011-B42D-00C04FC964FF}", true},
        {std::string(100, 'a'), true},
        {"{" + std::string(98, 'a') + "}", true},
        {std::string(101, 'a'), false},
        {"{" + std::string(99, 'a') + "}", false},
        {"", false},
        {"{}", false},
        {"{a", false},
        {"a}", false},
        {"{{a}}", false},
        {".hidden", false},
        {"-switch", false},
        {"_x", false},
        {"two words", false},
        {"a\\b", false},
        {"a/b", false},
        {"caf\xe9", false},
        {"a\"b", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(IsProductId(c.id.data(), c.id.size()), c.good);
    }
}

// A version is one to four decimal parts joined by dots, each 0 to 65535. Leading zeros are read,
// so 007 is 7, while signs, blanks, prefixes, empty parts and a fifth part are refused.
TEST(ProductVersion, ReadsOneToFourParts) {
    struct Case {
        std::string text;
        bool good;
        int count;
        unsigned parts[4];
    } cases[] = {
        {"1", true, 1, {1, 0, 0, 0}},
        {"1.0", true, 2, {1, 0, 0, 0}},
        {"2.10.3", true, 3, {2, 10, 3, 0}},
        {"65535.65535.65535.65535", true, 4, {65535, 65535, 65535, 65535}},
        {"007.1", true, 2, {7, 1, 0, 0}},
        {"65536", false, 0, {}},
        {"100000", false, 0, {}},
        {"1.2.3.4.5", false, 0, {}},
        {"", false, 0, {}},
        {".1", false, 0, {}},
        {"1.", false, 0, {}},
        {"1..2", false, 0, {}},
        {"1.2b", false, 0, {}},
        {"-1", false, 0, {}},
        {"+1", false, 0, {}},
        {" 1", false, 0, {}},
        {"v1.2", false, 0, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // Filled with 9s so that a refused text can be seen to leave the version untouched.
        ProductVersion v = {{9, 9, 9, 9}, 9};
        ASSERT_EQ(ParseProductVersion(c.text.data(), c.text.size(), &v), c.good);
        if (!c.good) {
            EXPECT_EQ(v.count, 9) << "a refused text leaves the version alone";
            continue;
        }
        EXPECT_EQ(v.count, c.count);
        // Only the parts that the count covers are checked.
        for (int i = 0; i < c.count; ++i) EXPECT_EQ(v.parts[i], c.parts[i]) << "part " << i;
    }
}

TEST(ProductVersion, ComparesPartByPartWithMissingPartsZero) {
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {
        {"1.0", "1.0", 0},
        {"1", "1.0.0.0", 0},
        {"1.2", "1.10", -1},
        {"1.10", "1.9", 1},
        {"2", "1.65535.65535.65535", 1},
        {"1.0.0.1", "1", 1},
        {"0.9", "1", -1},
        {"3.2.1", "3.2.1.0", 0},
        {"3.2.1", "3.2.2", -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        ProductVersion a, b;
        ASSERT_TRUE(ParseProductVersion(c.a, std::string(c.a).size(), &a));
        ASSERT_TRUE(ParseProductVersion(c.b, std::string(c.b).size(), &b));
        EXPECT_EQ(CompareProductVersions(a, b), c.order);
        // Swapping the operands must negate the result.
        EXPECT_EQ(CompareProductVersions(b, a), -c.order);
    }
}

}  // namespace
