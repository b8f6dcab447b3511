// Every text of the help window and the About box reads well (a contrast of 4.5:1 at least) on
// its own background under a light, a dark and a high-contrast palette (the main window's own
// test does the same for it). The colours come from each control's palette, which is what the
// style draws with, and from the help text's own runs; neither window uses a style sheet.
#include "app/frmAbout.h"
#include "app/frmHelp.h"
#include "help/HelpFakes.h"
#include "platform/PosixFileSystem.h"
#include "platform/qt/ReadableColour.h"
#include "support/Palettes.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QMenuBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

namespace lumarist {
namespace {

using test::TempDir;

struct TextOnBackground {
    QString what;
    QColor text;
    QColor background;
};

// The texts of a window as its enabled controls draw them. A disabled control is left out: it
// is not one the user can act on, and the guidelines ask no contrast of it.
std::vector<TextOnBackground> textsOf(QWidget& window) {
    std::vector<TextOnBackground> texts;
    const auto add = [&](QWidget* widget, QPalette::ColorRole text, QPalette::ColorRole back) {
        const QPalette& palette = widget->palette();
        texts.push_back({widget->objectName() + " (" + widget->metaObject()->className() + ")",
                         palette.color(QPalette::Active, text),
                         palette.color(QPalette::Active, back)});
    };
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        EXPECT_TRUE(widget->styleSheet().isEmpty()) << widget->objectName().toStdString();
        if (!widget->isVisibleTo(&window) || !widget->isEnabled()) continue;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            if (!label->text().isEmpty()) add(label, QPalette::WindowText, QPalette::Window);
        } else if (qobject_cast<QCheckBox*>(widget) != nullptr) {
            add(widget, QPalette::WindowText, QPalette::Window);
        } else if (qobject_cast<QAbstractButton*>(widget) != nullptr ||
                   qobject_cast<QComboBox*>(widget) != nullptr) {
            add(widget, QPalette::ButtonText, QPalette::Button);
        } else if (qobject_cast<QMenuBar*>(widget) != nullptr) {
            add(widget, QPalette::WindowText, QPalette::Window);
        } else if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) {
            add(area, QPalette::Text, QPalette::Base);
            // A rich text's own colours, run by run, on the page.
            if (auto* edit = qobject_cast<QTextEdit*>(area)) {
                const QColor page = edit->palette().color(QPalette::Active, QPalette::Base);
                for (QTextBlock block = edit->document()->begin(); block.isValid();
                     block = block.next()) {
                    for (auto it = block.begin(); !it.atEnd(); ++it) {
                        const QTextCharFormat format = it.fragment().charFormat();
                        if (format.hasProperty(QTextFormat::ForegroundBrush))
                            texts.push_back({"\"" + it.fragment().text().left(30) + "\"",
                                             format.foreground().color(), page});
                    }
                }
            }
        }
    }
    return texts;
}

void expectReadable(QWidget& window, const char* palette) {
    const std::vector<TextOnBackground> texts = textsOf(window);
    EXPECT_GE(texts.size(), 3u) << window.objectName().toStdString();
    for (const TextOnBackground& text : texts) {
        EXPECT_GE(contrastRatio(text.text, text.background), kReadableContrast)
            << palette << ": " << text.what.toStdString() << " " << text.text.name().toStdString()
            << " on " << text.background.name().toStdString();
    }
}

TEST(Readability, TheHelpWindowAndTheAboutBoxUnderEachPalette) {
    TempDir emptyAppFolder;
    for (const test::NamedPalette& named : test::testPalettes()) {
        test::PaletteScope scope(named.palette);
        {
            PosixFileSystem files;
            test::RecordingDialogs dialogs;
            // The help file the program ships, as the build puts it in the data folder.
            frmHelp help(nullptr, QString::fromUtf8(emptyAppFolder.path()),
                         QFileInfo(QStringLiteral(LUMARIST_HELP_FILE)).path(), files, dialogs);
            help.show();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !help.RichTextBox1()->document()->isEmpty(); },
                                        10'000));
            expectReadable(help, named.name);
            EXPECT_TRUE(dialogs.messages.empty());
        }
        {
            PosixFileSystem files;
            test::RecordingDialogs dialogs;
            test::FakeRegistry registry;
            test::FakeStarter starter;
            frmAbout about(nullptr, dialogs, registry, starter, files);
            about.show();
            expectReadable(about, named.name);
        }
    }
}

// The colour that replaces an unreadable one is the least change that reads well: the hue of a
// heading survives a dark page, a colour that reads already is kept, and with no way to make it
// read the page's text colour is used.
TEST(Readability, ReadableOnDrawsAColourTowardsTheTextColourOnlyAsFarAsNeeded) {
    const QColor navy(0, 0, 128);
    const QColor darkPage(0x2a, 0x2a, 0x2a);
    const QColor lightText(0xdd, 0xdd, 0xdd);
    EXPECT_EQ(readableOn(navy, Qt::white, Qt::black), navy);
    const QColor mended = readableOn(navy, darkPage, lightText);
    EXPECT_GE(contrastRatio(mended, darkPage), kReadableContrast);
    EXPECT_NE(mended, lightText);
    EXPECT_GT(mended.blue(), mended.red());  // still bluish
    EXPECT_EQ(readableOn(navy, darkPage, QColor(0x30, 0x30, 0x30)), QColor(0x30, 0x30, 0x30));
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(QColor(0x77, 0x77, 0x77), Qt::white), 4.48, 0.01);
}

}  // namespace
}  // namespace lumarist
