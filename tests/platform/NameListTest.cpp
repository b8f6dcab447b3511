#include "platform/NameList.h"

#include <gtest/gtest.h>

#include "support/Printers.h"

namespace lumarist {
namespace {

TEST(NameList, GivesBackEveryNameWholeAndInOrder) {
    // Empty names beside others, bytes that end a C string or are no UTF-8, the longest name.
    const std::vector<QByteArray> names = {
        "", "a", "", QByteArray("nul\0inside", 10), "bad\xff\xfe", QByteArray(255, 'n'), "",
    };
    NameList list;
    for (const QByteArray& name : names) list.push_back(name);
    list.shrink_to_fit();
    ASSERT_EQ(list.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(list[i].toByteArray(), names[i]) << "name " << i;
    EXPECT_EQ(list.toByteArrays(), names);

    // A copy is equal and stands alone; clearing leaves an empty list that takes names again.
    const NameList copy = list;
    EXPECT_TRUE(copy == list);
    list.clear();
    EXPECT_TRUE(list.empty());
    EXPECT_FALSE(copy == list);
    list.push_back("x");
    EXPECT_EQ(list.toByteArrays(), std::vector<QByteArray>{"x"});
    EXPECT_EQ(copy.toByteArrays(), names);
    EXPECT_FALSE(copy == (NameList{"", "a", "", "nul", "bad", "n", ""}));
}

}  // namespace
}  // namespace lumarist
