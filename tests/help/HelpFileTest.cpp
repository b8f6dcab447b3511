#include "help/Maker.h"
#include "platform/RtfReader.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QTextBlock>
#include <QTextDocument>

namespace lumarist {
namespace {

// The help file as the build placed it beside the executable.
QByteArray builtHelpFile() {
    QFile file(QStringLiteral(LUMARIST_BUILT_HELP_FILE));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << LUMARIST_BUILT_HELP_FILE;
    return file.readAll();
}

TEST(HelpFile, HoldsTheMakersAddressInAParagraphOfItsOwn) {
    const QByteArray bytes = builtHelpFile();
    ASSERT_TRUE(isRichText(bytes));
    QTextDocument document;
    loadRichText(document, bytes);
    const QString address = QString::fromLatin1(kMakerWebAddress);
    int paragraphs = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block.text().contains(address)) {
            ++paragraphs;
            EXPECT_EQ(block.text(), address);
        }
    }
    EXPECT_EQ(paragraphs, 1);
}

TEST(HelpFile, CoversTheWindowTheMenusAndTheCommandLine) {
    QTextDocument document;
    loadRichText(document, builtHelpFile());
    const QString text = document.toPlainText();
    const char* const topics[] = {"Navigate Only",
                                  "Cancel",
                                  "Print",
                                  "Copy to clipboard",
                                  "Save As",
                                  "Copy Path Name",
                                  "Names Only",
                                  "Add Before Names",
                                  "Add After Names",
                                  "Break Long Folder Name (Heading) into 2 Lines",
                                  "Folders at Top of Listing",
                                  "Hack/Cut Line",
                                  "Remove Folders from Listing",
                                  "Truncate Names over 40",
                                  "Spacing",
                                  "lumarist FOLDER [/s FILE] [/nf N] [/hl N] [/tn] [/ft] [/no]",
                                  "$cf",
                                  "/s FILE",
                                  "/nf N",
                                  "/hl N",
                                  "/tn",
                                  "/ft",
                                  "/no",
                                  "lumarist $cf /ft /tn",
                                  "Exit status",
                                  "status 0",
                                  kMakerCopyright};
    for (const char* topic : topics) {
        EXPECT_TRUE(text.contains(QLatin1String(topic))) << topic;
    }
}

}  // namespace
}  // namespace lumarist
