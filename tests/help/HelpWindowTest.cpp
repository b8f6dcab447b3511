/*
 * Checks the help window's layout arithmetic and what happens when the window is activated. The
 * layout is a plain function from width and height to a result, so a table of sizes covers it.
 * Activation runs against a fake file system and two recorders, one for calls on the view and one
 * for message boxes. Each test sets up the files first, activates once, then compares the full
 * ordered call list, so an extra, absent or misplaced call fails it.
 */
#include "help/HelpWindow.h"

#include "help/Maker.h"

#include <gtest/gtest.h>

#include "help/HelpFakes.h"
#include "support/FakeFileSystem.h"

namespace lumarist {
namespace {

using test::FakeFileSystem;
using test::Message;
using test::RecordingDialogs;

TEST(frmHelpResize, ButtonAndViewFollowTheWindow) {
    struct Case {
        float width, height;
        HelpLayout expected;
    };
    // The expected values follow from the size after any reset: button left is (width - 1454) / 2,
    // button top is height - 1560, and the view is width - 860 by height - 2265. For 20001 wide,
    // (20001 - 1454) / 2 gives 9273.5, so the half must survive. Exactly 5000 is accepted without
    // a reset, and 4999 is not.
    const Case cases[] = {
        // The design size.
        {10200, 8010, {10200, 8010, false, 4373, 6450, 9340, 5745}},
        {5000, 5000, {5000, 5000, false, 1773, 3440, 4140, 2735}},
        {20001, 12000, {20001, 12000, false, 9273.5f, 10440, 19141, 9735}},
        // Smaller than 5000 either way: that dimension goes back to 5000.
        {4999, 8010, {5000, 8010, true, 1773, 6450, 4140, 5745}},
        {10200, 1200, {10200, 5000, true, 4373, 3440, 9340, 2735}},
        {0, -50, {5000, 5000, true, 1773, 3440, 4140, 2735}},
    };
    for (const Case& c : cases) {
        const HelpLayout got = frmHelpResize(c.width, c.height);
        const HelpLayout& want = c.expected;
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(got.width, want.width);
        EXPECT_EQ(got.height, want.height);
        EXPECT_EQ(got.resized, want.resized);
        EXPECT_EQ(got.buttonLeft, want.buttonLeft);
        EXPECT_EQ(got.buttonTop, want.buttonTop);
        EXPECT_EQ(got.viewWidth, want.viewWidth);
        EXPECT_EQ(got.viewHeight, want.viewHeight);
    }
}

// Records what Activate does to the window, in order.
class RecordingHelpView : public HelpView {
public:
    void loadRichText(const QByteArray& bytes) override {
        calls << QStringLiteral("load ") + QString::fromUtf8(bytes);
        // Kept so that find can answer from the loaded text; a find made before any load searches
        // an empty string.
        text = QString::fromUtf8(bytes);
    }
    bool find(const QString& what) override {
        calls << QStringLiteral("find ") + what;
        return text.contains(what);
    }
    void setSelAlignment(SelAlignment alignment) override {
        calls << QStringLiteral("align %1").arg(static_cast<int>(alignment));
    }
    void setSelLength(int length) override { calls << QStringLiteral("length %1").arg(length); }
    void closeWindow() override { calls << QStringLiteral("close"); }

    QStringList calls;
    QString text;
};

const QString kFind = QStringLiteral("find ") + QLatin1String(kMakerWebAddress);

TEST(frmHelpActivate, LoadsTheHelpFileAndCentresTheAddress) {
    struct Case {
        const char* name;
        QString appFolder;
        QByteArray appFile;   // empty: no help file in the application folder
        QByteArray dataFile;  // empty: none in the data folder
        QString loaded;
    };
    const Case cases[] = {
        {"application folder", "/opt/app/", "app help", "data help", "load app help"},
        {"without its trailing separator", "/opt/app", "app help", "", "load app help"},
        {"data folder when the application has none", "/opt/app/", "", "data help",
         "load data help"},
    };
    for (const Case& c : cases) {
        FakeFileSystem files;
        // An empty entry in the table leaves the file out altogether, which differs from storing a
        // file with no bytes.
        if (!c.appFile.isEmpty()) files.store("/opt/app/Lumarist.rtf", c.appFile);
        if (!c.dataFile.isEmpty()) files.store("/usr/share/lumarist/Lumarist.rtf", c.dataFile);
        RecordingHelpView view;
        RecordingDialogs dialogs;
        frmHelpActivate(view, files, dialogs, c.appFolder, QStringLiteral("/usr/share/lumarist"));
        // The order matters: the address has to be found before the alignment can apply to it, and
        // the selection is collapsed last.
        EXPECT_EQ(view.calls, (QStringList{c.loaded, kFind, "align 2", "length 0"})) << c.name;
        EXPECT_TRUE(dialogs.messages.empty()) << c.name;
    }
}

TEST(frmHelpActivate, MissingOrUnreadableHelpFileIsReportedAndTheWindowCloses) {
    {
        FakeFileSystem files;
        // With an empty data folder name and nothing under /opt/app/, a help file elsewhere must
        // not be picked up.
        files.store("/elsewhere/Lumarist.rtf", "not looked at");
        RecordingHelpView view;
        RecordingDialogs dialogs;
        frmHelpActivate(view, files, dialogs, QStringLiteral("/opt/app/"), QString());
        EXPECT_EQ(view.calls, QStringList{"close"});
        EXPECT_EQ(dialogs.messages,
                  (std::vector<Message>{{"Help file missing!", "Lumarist", MessageIcon::None}}));
    }
    {
        FakeFileSystem files;
        files.store("/opt/app/Lumarist.rtf", "help");
        // The file exists here but its read fails, so the message carries the error's number and
        // text with the error icon, unlike the plain notice for an absent file. Nothing is loaded
        // in either case.
        files.failOn(FakeFileSystem::Op::ReadFile, "/opt/app/Lumarist.rtf", 13,
                     QStringLiteral("Permission denied"));
        RecordingHelpView view;
        RecordingDialogs dialogs;
        frmHelpActivate(view, files, dialogs, QStringLiteral("/opt/app/"), QString());
        EXPECT_EQ(view.calls, QStringList{"close"});
        EXPECT_EQ(dialogs.messages, (std::vector<Message>{{"Error 13: Permission denied",
                                                           "Lumarist", MessageIcon::Error}}));
    }
}

}  // namespace
}  // namespace lumarist
