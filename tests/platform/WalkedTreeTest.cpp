// The tree walk and its content checks at the process's limit of threads.
#include "platform/PlatformError.h"
#include "platform/WalkedTree.h"
#include "support/RefusedCalls.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>

#include <cerrno>
#include <optional>

namespace lumarist {
namespace {

using test::TempDir;

// With no thread to be had, the walk and the content checks fail with the system's reason, and
// nothing ends the program; a walk that gets its threads lists every entry.
TEST(WalkedTree, WithoutThreadsTheSystemsReasonIsTheFailure) {
    TempDir root;
    root.mkdir("t");
    root.mkdir("t/a");
    root.mkdir("t/a/b");
    root.write("t/a/one.txt", "1");
    root.write("t/a/b/two.txt", "22");
    const auto keepGoing = [] { return true; };
    EXPECT_EQ(WalkedTree::walk(root / "t", keepGoing).size(), 4u);

    const std::optional<QByteArray> walked =
        test::whileRefused({__NR_clone, __NR_clone3}, EAGAIN, [&]() -> QByteArray {
            try {
                WalkedTree::walk(root / "t", keepGoing);
                return "walked without a thread";
            } catch (const PlatformError& error) {
                return "error " + QByteArray::number(error.number());
            }
        });
    if (!walked) GTEST_SKIP() << "no system call filter can be set here";
    EXPECT_EQ(*walked, "error " + QByteArray::number(EAGAIN));

    WalkedTree tree = WalkedTree::walk(root / "t", keepGoing);
    const std::optional<QByteArray> hashed =
        test::whileRefused({__NR_clone, __NR_clone3}, EAGAIN, [&]() -> QByteArray {
            try {
                tree.hashFiles(root / "t", [](const WalkedTree::HashProgress&) { return true; });
                return "hashed without a thread";
            } catch (const PlatformError& error) {
                return "error " + QByteArray::number(error.number());
            }
        });
    ASSERT_TRUE(hashed.has_value());
    EXPECT_EQ(*hashed, "error " + QByteArray::number(EAGAIN));
}

}  // namespace
}  // namespace lumarist
