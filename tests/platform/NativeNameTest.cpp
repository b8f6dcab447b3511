#include "platform/NativeName.h"

#include <gtest/gtest.h>

#include "support/Printers.h"

namespace lumarist {
namespace {

TEST(DisplayName, EveryNameStaysOneValidLine) {
    struct Case {
        QByteArray native;
        QByteArray shown;
    };
    const Case cases[] = {
        {"plain.txt", "plain.txt"},
        {"new\nline", "new?line"},
        {"cr\rtab\t", "cr?tab?"},
        {"del\x7f", "del?"},
        {"bad\xff\xfe", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"half\xC3", "half\xEF\xBF\xBD"},
        {"over\xC0\xAF", "over\xEF\xBF\xBD\xEF\xBF\xBD"},                // overlong "/"
        {"sur\xED\xA0\x80", "sur\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a lone surrogate
        {"c1\xC2\x85", "c1?"},
        {"emoji\xF0\x9F\x98\x80", "emoji\xF0\x9F\x98\x80"},
        {"<FOLDER> inside", "<FOLDER> inside"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(displayName(c.native), c.shown) << c.native.toHex().constData();
        EXPECT_TRUE(QString::fromUtf8(displayName(c.native)).toUtf8() == displayName(c.native));
    }
}

}  // namespace
}  // namespace lumarist
