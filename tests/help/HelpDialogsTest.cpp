/*
 * Drives the real help and About windows through Qt and checks what a user would see: texts,
 * alignment, sizes, keys and buttons. The help tests write a rich-text file into a temporary
 * folder, show the window and wait in the event loop until the text has arrived, since it need not
 * be there when show returns. Modal runs go through execWhile, which acts on the window from a
 * timer while exec blocks. Dialogs, registry and starter are fakes, so no message box can stop a
 * test. Sizes are given in twips and turned into pixels at the window's own resolution.
 */
#include "app/frmAbout.h"
#include "app/frmHelp.h"
#include "help/Maker.h"
#include "platform/PosixFileSystem.h"
#include "platform/Twips.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>
#include <functional>

#include "help/HelpFakes.h"
#include "support/FakeFileSystem.h"
#include "support/TempDir.h"

namespace lumarist {
namespace {

using test::FakeFileSystem;
using test::FakeRegistry;
using test::FakeStarter;
using test::Message;
using test::RecordingDialogs;
using test::TempDir;

// Expected positions go through the same conversion as the window's own, so the tests hold at
// other screen resolutions too.
int px(const QWidget& widget, double twips) {
    return twipsToPixels(twips, widget.logicalDpiX());
}

const QString kAddress = QString::fromLatin1(kMakerWebAddress);

// The address appears twice so that a test can tell the first from the later one. The closing \par
// leaves an empty paragraph at the end, which makes five blocks: title, See, Again, End and the
// empty one.
QByteArray helpText(const QByteArray& title) {
    return "{\\rtf1\\ansi " + title + "\\par See " + kMakerWebAddress + " for more.\\par Again " +
           kMakerWebAddress + "\\par End\\par}";
}

// Lets the event loop run until the condition holds, for a few seconds at most.
bool eventually(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, 10'000);
}

// Runs a modal window's loop; while it runs, step is called every few milliseconds with the
// window until it answers true. A window that never closes fails the test instead of hanging it.
int execWhile(QDialog& dialog, const std::function<bool(QDialog&)>& step) {
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // The step must wait until this dialog is the active modal window; before that, a click or
        // key could come too early. Once the step answers true the timer stops, so it does not act
        // twice.
        if (QApplication::activeModalWidget() == &dialog && step(dialog)) poll.stop();
    });
    poll.start();
    QTimer::singleShot(20'000, &dialog, [&dialog] {
        ADD_FAILURE() << "the window did not close";
        // The result -1 is neither Accepted nor Rejected, so a caller can tell this forced end
        // from a normal close.
        dialog.done(-1);
    });
    return dialog.exec();
}

// A help window shown over a help file of its own in the application folder.
struct ShownHelp {
    explicit ShownHelp(const QByteArray& content) {
        // The window member is already built when this runs, so the file appears after
        // construction and before show. The tests therefore rely on the window reading it when
        // shown, not when constructed.
        app.write("Lumarist.rtf", content);
        window.show();
    }
    // The order of the members matters: the window is handed the folder's path, the files and the
    // dialogs, so these must be built before it and destroyed after it.
    TempDir app;
    PosixFileSystem files;
    RecordingDialogs dialogs;
    frmHelp window{nullptr, QString::fromUtf8(app.path()), QString(), files, dialogs};
};

TEST(frmHelp, ShowsTheFileWithTheFirstAddressParagraphCentred) {
    ShownHelp shown(helpText("Title"));
    frmHelp& window = shown.window;
    QTextEdit& view = *window.RichTextBox1();
    ASSERT_TRUE(eventually([&] { return view.document()->toPlainText().startsWith("Title"); }));

    EXPECT_EQ(window.windowTitle(), "Help - Lumarist");
    const QTextDocument& document = *view.document();
    ASSERT_EQ(document.blockCount(), 5);
    const Qt::Alignment alignments[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignLeft,
                                        Qt::AlignLeft};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(document.findBlockByNumber(i).blockFormat().alignment(), alignments[i]) << i;
    }
    // The insertion point sits at the start of the first address, nothing selected.
    EXPECT_FALSE(view.textCursor().hasSelection());
    // Plain text and document positions agree here, as a paragraph end counts as one character in
    // both. "Title" takes 5, the paragraph end 1 and "See " 4, so the address starts at 10.
    EXPECT_EQ(view.textCursor().position(), document.toPlainText().indexOf(kAddress));
    EXPECT_TRUE(shown.dialogs.messages.empty());

    // The design size puts the button at 4373, 6450 and makes the view 9340 x 5745.
    EXPECT_NEAR(window.outerTwips().width(), 10200, 1440.0 / window.logicalDpiX());
    // The tolerance is one pixel in twips, which is 15 at 96 dots per inch, because a window can
    // be sized in whole pixels at best.
    EXPECT_NEAR(window.outerTwips().height(), 8010, 1440.0 / window.logicalDpiY());
    EXPECT_EQ(window.cmdOk()->text(), "&OK");
    EXPECT_TRUE(window.cmdOk()->isDefault());
    EXPECT_EQ(window.cmdOk()->geometry(),
              QRect(px(window, 4373), px(window, 6450), px(window, 1455), px(window, 375)));
    EXPECT_EQ(view.geometry(),
              QRect(px(window, 360), px(window, 240), px(window, 9340), px(window, 5745)));
}

// The insertion point sits at the address but does not blink there: the text is read-only.
TEST(frmHelp, NoCaretInTheHelpText) {
    ShownHelp shown(helpText("Title"));
    frmHelp& window = shown.window;
    QTextEdit& view = *window.RichTextBox1();
    // The address does not stand at the start of the text, so a position above 0 means that the
    // file is loaded and the cursor placed.
    ASSERT_TRUE(eventually([&] { return view.textCursor().position() > 0; }));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // An editable view would draw its caret when focused in an active window. Without both
    // conditions the pixels would be plain anyway and the test would prove nothing.
    view.setFocus();
    ASSERT_TRUE(view.hasFocus());
    // The caret would stand just left of the address's first letter, on the blank before it.
    const QRect caret = view.cursorRect();
    const QImage image = view.viewport()->grab().toImage();
    const QColor base = view.palette().color(QPalette::Base);
    for (int y = caret.top(); y <= caret.bottom(); ++y)
        for (int x = caret.left() - 1; x <= caret.left(); ++x)
            ASSERT_EQ(image.pixelColor(x, y), base) << x << "," << y;
}

TEST(frmHelp, WithoutTheAddressTheFirstParagraphIsCentred) {
    ShownHelp shown("{\\rtf1 First\\par Second\\par}");
    frmHelp& window = shown.window;
    const QTextDocument& document = *window.RichTextBox1()->document();
    ASSERT_TRUE(eventually([&] { return document.toPlainText().startsWith("First"); }));
    EXPECT_EQ(document.firstBlock().blockFormat().alignment(), Qt::AlignHCenter);
    EXPECT_EQ(document.firstBlock().next().blockFormat().alignment(), Qt::AlignLeft);
    EXPECT_EQ(window.RichTextBox1()->textCursor().position(), 0);
}

TEST(frmHelp, EachOpeningLoadsTheFileAgain) {
    TempDir app;
    app.write("Lumarist.rtf", helpText("Before"));
    RecordingDialogs dialogs;
    QStringList seen;
    // What the window shows once it has loaded, then OK.
    const auto readAndClose = [&seen](QDialog& dialog) {
        auto* view = dialog.findChild<QTextEdit*>(QStringLiteral("RichTextBox1"));
        const QString text = view->document()->toPlainText();
        // The poll can come before the text is loaded; answering false asks for another try.
        if (text.isEmpty()) return false;
        seen << text.section(QLatin1Char('\n'), 0, 0);
        dialog.findChild<QPushButton*>(QStringLiteral("cmdOk"))->click();
        return true;
    };
    PosixFileSystem files;
    frmHelp window(nullptr, QString::fromUtf8(app.path()), QString(), files, dialogs);
    EXPECT_EQ(execWhile(window, readAndClose), QDialog::Accepted);
    app.write("Lumarist.rtf", helpText("After"));
    // Emptying the view keeps the first text from passing for the second: the step now waits until
    // the file has really been read again.
    window.RichTextBox1()->clear();
    EXPECT_EQ(execWhile(window, readAndClose), QDialog::Accepted);
    EXPECT_EQ(seen, (QStringList{"Before", "After"}));
}

TEST(frmHelp, MissingFileIsReportedAndTheModalWindowCloses) {
    TempDir app, data;
    app.mkdir("Lumarist.rtf");  // a folder of that name is not the help file
    RecordingDialogs dialogs;
    PosixFileSystem files;
    frmHelp window(nullptr, QString::fromUtf8(app.path()), QString::fromUtf8(data.path()), files,
                   dialogs);
    // The step does nothing, so the window has to close by itself after the message. If it stayed
    // open, the time limit would end it with -1 and fail the test.
    EXPECT_EQ(execWhile(window, [](QDialog&) { return false; }), QDialog::Rejected);
    EXPECT_EQ(dialogs.messages,
              (std::vector<Message>{{"Help file missing!", "Lumarist", MessageIcon::None}}));
}

TEST(frmHelp, SmallerThan5000TwipsSnapsBack) {
    ShownHelp shown(helpText("Title"));
    frmHelp& window = shown.window;
    const QSize frame = window.frameGeometry().size() - window.size();
    // resize takes the size without the frame while outerTwips includes it, so the frame is taken
    // off first. The width asked for is below the limit and the height above it, so just the width
    // may change.
    window.resize(QSize(px(window, 3000), px(window, 9000)) - frame);
    ASSERT_TRUE(eventually([&] { return window.outerTwips().width() >= 5000; }));
    const QSizeF outer = window.outerTwips();
    // The width must reach 5000 twips and pass it by less than one pixel. At 96 dots per inch 5000
    // twips are 333.3 pixels, so 334 pixels, or 5010 twips, is accepted.
    EXPECT_LT(outer.width(), 5000 + 1440.0 / window.logicalDpiX());  // within a pixel
    EXPECT_NEAR(outer.height(), 9000, 1440.0 / window.logicalDpiY());
    // The button and the view follow the size it snapped back to.
    const HelpLayout layout = frmHelpResize(outer.width(), outer.height());
    EXPECT_EQ(window.cmdOk()->pos(),
              QPoint(px(window, layout.buttonLeft), px(window, layout.buttonTop)));
    EXPECT_EQ(window.RichTextBox1()->size(),
              QSize(px(window, layout.viewWidth), px(window, layout.viewHeight)));
    EXPECT_EQ(window.RichTextBox1()->pos(), QPoint(px(window, 360), px(window, 240)));
}

struct AboutParts {
    RecordingDialogs dialogs;
    FakeRegistry registry;
    FakeStarter starter;
    FakeFileSystem files;
};

// The box is not shown here: its texts, colour and size must be ready once the constructor
// returns.
TEST(frmAbout, LoadFillsTheBox) {
    AboutParts parts;
    frmAbout box(nullptr, parts.dialogs, parts.registry, parts.starter, parts.files);
    EXPECT_EQ(box.windowTitle(), "About Lumarist");
    EXPECT_EQ(box.lblTitle()->text(), "Lumarist");
    EXPECT_EQ(box.lblVersion()->text(), "Version 2.2.1");
    EXPECT_EQ(box.lblDescription()->text(),
              "Lumarist: filenames, file sizes in bytes, dates last modified, and attributes.");
    EXPECT_EQ(box.lblDisclaimer()->text(),
              QStringLiteral("Product of %1.\r\n%2").arg(kAddress, kMakerCopyright));
    EXPECT_EQ(box.lblDisclaimer()->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    // The box's size is the least it gets: it grows where a caption needs the room.
    EXPECT_GE(box.width(), px(box, 5730));
    EXPECT_GE(box.height(), px(box, 3555));
    // Equal minimum and maximum sizes mean that the user cannot resize the box.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    EXPECT_EQ(box.cmdSysInfo()->text(), "&System Info...");
}

TEST(frmAbout, EnterAndEscCloseTheBox) {
    const Qt::Key keys[] = {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape};
    for (const Qt::Key key : keys) {
        AboutParts parts;
        frmAbout box(nullptr, parts.dialogs, parts.registry, parts.starter, parts.files);
        const int result = execWhile(box, [key](QDialog& dialog) {
            QTest::keyClick(&dialog, key);
            return true;
        });
        // Any result but -1 will do, since it shows that the key closed the box and not the time
        // limit. The empty starter list below shows that Enter did not press the System Info
        // button.
        EXPECT_NE(result, -1) << key;
        EXPECT_FALSE(box.isVisible()) << key;
        EXPECT_TRUE(parts.starter.started.isEmpty()) << key;
        EXPECT_TRUE(parts.dialogs.messages.empty()) << key;
    }
}

TEST(frmAbout, SystemInfoStartsTheProgramOrSaysItIsUnavailable) {
    {
        AboutParts parts;
        // The path has 13 characters; the length 14 keeps its closing NUL, which must be gone from
        // the path that is started.
        parts.registry.set(QLatin1String(kSysInfoPathKey), "PATH", kRegistryString,
                           QByteArray("/opt/sys info\0", 14));
        frmAbout box(nullptr, parts.dialogs, parts.registry, parts.starter, parts.files);
        box.show();
        box.cmdSysInfo()->click();
        EXPECT_EQ(parts.starter.started, QStringList{"/opt/sys info"});
        EXPECT_TRUE(parts.dialogs.messages.empty());
        EXPECT_TRUE(box.isVisible());  // the box stays open
    }
    {
        // With an empty registry there is neither a path nor a folder value, so the click ends in
        // the message.
        AboutParts parts;
        frmAbout box(nullptr, parts.dialogs, parts.registry, parts.starter, parts.files);
        box.show();
        box.cmdSysInfo()->click();
        EXPECT_EQ(parts.dialogs.messages,
                  (std::vector<Message>{{"System Information Is Unavailable At This Time",
                                         "Lumarist", MessageIcon::None}}));
        EXPECT_TRUE(box.isVisible());
    }
}

}  // namespace
}  // namespace lumarist
