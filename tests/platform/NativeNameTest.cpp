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
    // A "?" stands for a character, not a byte: the two bytes C2 85 give one. Malformed input is
    // counted by byte here, so ED A0 80 gives three U+FFFD. The "csi" literal is split because "2"
    // would otherwise be read as part of the hex escape.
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
        // Nothing may reorder the columns or hide in a name.
        {"rlo\xE2\x80\xAEtxt.exe", "rlo?txt.exe"},                       // U+202E
        {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", "????"},    // U+202A-D
        {"i\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", "i????"},  // U+2066-9
        {"m\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", "m???"},                   // U+200E, U+200F, U+061C
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9nel\xC2\x85", "ls?ps?nel?"},
        {"esc\x1B[31mred", "esc?[31mred"},
        {"csi\xC2\x9B"
         "2J",
         "csi?2J"},
        {"zw\xE2\x80\x8Bsp\xEF\xBB\xBF\xC2\xAD\xE2\x81\xA0", "zw?sp???"},
        {"tag\xF3\xA0\x81\x81", "tag?"},   // U+E0041
        {"lone\x80", "lone\xEF\xBF\xBD"},  // a continuation byte on its own
        // What a name may hold stays as it is.
        {"\xE6\x97\xA5\xE6\x9C\xAC", "\xE6\x97\xA5\xE6\x9C\xAC"},
        {"e\xCC\x81", "e\xCC\x81"},
        {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB",
         "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
        {"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
        {"nb\xC2\xA0sp", "nb\xC2\xA0sp"},
    };
    for (const Case& c : cases) {
        // Reported in hex, since the name itself may hold control or invalid bytes.
        EXPECT_EQ(displayName(c.native), c.shown) << c.native.toHex().constData();
        // Decoding replaces invalid bytes, so the round trip gives back the same bytes only if the
        // result is valid UTF-8.
        EXPECT_TRUE(QString::fromUtf8(displayName(c.native)).toUtf8() == displayName(c.native));
    }
}

// A name is shown as it is when every byte is printable ASCII: one byte outside (a control,
// DEL, the first byte of a letter beyond ASCII) at any place of a long name says otherwise.
TEST(NativeName, ShownAsItIsOnlyInPrintableAscii) {
    EXPECT_TRUE(shownAsIs(""));
    EXPECT_TRUE(shownAsIs(" !~ok name.txt with blanks and ~ all the way"));
    for (const char odd : {'\0', '\x01', '\t', '\x1f', '\x7f', '\x80', '\xC3', '\xff'}) {
        for (int at = 0; at < 20; ++at) {
            QByteArray name(20, ' ');
            for (int i = 0; i < 20; ++i) name[i] = char(0x20 + (i * 37) % 0x5F);  // " " to "~"
            EXPECT_TRUE(shownAsIs(name)) << name.constData();
            name[at] = odd;
            EXPECT_FALSE(shownAsIs(name)) << int(odd) << " at " << at;
        }
    }
}

}  // namespace
}  // namespace lumarist
