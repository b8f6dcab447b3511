#include "listing/MainState.h"
#include "output/PrintListing.h"

#include "CupsServer.h"
#include "FakeOutputView.h"
#include "platform/NativeName.h"
#include "platform/PosixFileSystem.h"
#include "platform/qt/QtPrinter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFontInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

// libcups keeps a few strings of the printer's driver description for good when Qt reads it;
// they are the print system's, not ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_ppdCacheCreateWithPPD\n";
}

namespace lumarist {
namespace {

using test::CupsServer;
using test::FakeOutputView;
using test::TempDir;

const QString kQueue = QStringLiteral("Lumarist-Test");

QString runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

class CupsPrintTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        skipReason_ = CupsServer::unavailableReason();
        if (!skipReason_.isEmpty()) return;
        server_ = new CupsServer;
        output_ = new TempDir;
        ::chmod(output_->path().constData(), 01777);
        if (!server_->start() || !server_->addQueue(kQueue, *output_ / "job.pdf"))
            startError_ = server_->error();
    }
    static void TearDownTestSuite() {
        delete server_;
        server_ = nullptr;
        delete output_;
        output_ = nullptr;
    }

    void SetUp() override {
        if (!skipReason_.isEmpty()) GTEST_SKIP() << skipReason_.toStdString();
        ASSERT_TRUE(startError_.isEmpty()) << startError_.toStdString();
        QFile::remove(QString::fromUtf8(pdf()));
    }

    QByteArray pdf() const { return *output_ / "job.pdf"; }

    // The listing as the scan would have written it to ListingFile.
    void writeListing(const QByteArrayList& lines) {
        QByteArray text;
        for (const QByteArray& line : lines) text += line + "\r\n";
        state.listingFile = text;
    }

    // Prints and waits for the queue to finish with the job.
    bool print(QtPrinter& printer) {
        const bool printed = PrintListing(state, output, printer, view.dialogs());
        EXPECT_TRUE(server_->waitUntilIdle(kQueue)) << server_->error().toStdString();
        return printed;
    }

    static inline QString skipReason_;
    static inline QString startError_;
    static inline CupsServer* server_ = nullptr;
    static inline TempDir* output_ = nullptr;

    FakeOutputView view;
    MainState state;
    OutputState output;
};

struct Word {
    double xMin, yMin, xMax, yMax;
    QString text;
};

// The words of every page with their boxes, in points from the page's top left.
std::vector<std::vector<Word>> wordBoxes(const QString& pdf, double* pageHeight) {
    const QString html =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    static const QRegularExpression tag(
        QStringLiteral("<page width=\"[0-9.]+\" height=\"([0-9.]+)\">|<word xMin=\"([0-9.]+)\" "
                       "yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>"));
    std::vector<std::vector<Word>> pages;
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        if (!m.captured(1).isEmpty()) {
            *pageHeight = m.captured(1).toDouble();
            pages.emplace_back();
        } else if (!pages.empty()) {
            pages.back().push_back({m.captured(2).toDouble(), m.captured(3).toDouble(),
                                    m.captured(4).toDouble(), m.captured(5).toDouble(),
                                    m.captured(6)});
        }
    }
    return pages;
}

// The text of every page laid out in 6-point columns, the width of a 10-point fixed-pitch
// character: column n of a line is character n of what was printed there.
std::vector<QStringList> fixedText(const QString& pdf) {
    const QString text =
        runTool(QStringLiteral("pdftotext"),
                {QStringLiteral("-fixed"), QStringLiteral("6"), pdf, QStringLiteral("-")});
    std::vector<QStringList> pages;
    for (const QString& page : text.split(QLatin1Char('\f'), Qt::SkipEmptyParts)) {
        QStringList lines = page.split(QLatin1Char('\n'));
        lines.removeAll(QString());
        if (!lines.isEmpty()) pages.push_back(lines);
    }
    return pages;
}

QByteArray bodyLine(int i) {
    return "file-" + QByteArray::number(i).rightJustified(3, '0') + ".txt";
}

TEST_F(CupsPrintTest, PagesMarginIndentOrderAndFontsOnPaper) {
    const QByteArray heading = "                    Folder /data -- 12/15/2026 9:27:05 PM";
    QByteArrayList lines{heading, "", fullColumnHeading(40), separatorLine(40)};
    constexpr int kBody = 150;
    for (int i = 0; i < kBody; ++i) lines << bodyLine(i);
    writeListing(lines);
    QtPrinter printer(kQueue);
    ASSERT_TRUE(print(printer));
    ASSERT_TRUE(view.messages.empty()) << view.messages[0].text.toStdString();
    const QString file = QString::fromUtf8(pdf());

    // Line height and page height as the paper shows them; the pages must break where the
    // rule says: after the body line that leaves the position below the height less 1300 twips.
    double pageHeight = 0;
    const auto boxes = wordBoxes(file, &pageHeight);
    ASSERT_FALSE(boxes.empty());
    const auto yOf = [&](const QString& word) {
        for (const Word& w : boxes[0])
            if (w.text == word) return w.yMin;
        ADD_FAILURE() << "no " << word.toStdString() << " on the first page";
        return 0.0;
    };
    const double lineHeight =
        yOf(QStringLiteral("file-001.txt")) - yOf(QStringLiteral("file-000.txt"));
    std::vector<int> bodyPerPage{0};
    for (int i = 0, linesOnPage = 7; i < kBody; ++i) {
        ++bodyPerPage.back();
        if (++linesOnPage * lineHeight * 20 > pageHeight * 20 - 1300) {
            bodyPerPage.push_back(0);
            linesOnPage = 7;
        }
    }
    ASSERT_GE(bodyPerPage.size(), 3u);

    const std::vector<QStringList> pages = fixedText(file);
    ASSERT_EQ(pages.size(), bodyPerPage.size());
    const QPageLayout layout = printer.device().pageLayout();
    const QString indent(qRound(layout.paintRect(QPageLayout::Point).left() / 6) + 3,
                         QLatin1Char(' '));
    int next = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        SCOPED_TRACE(p);
        QStringList expected{indent + QString::fromUtf8(heading),
                             indent + QString::fromUtf8(fullColumnHeading(40)).trimmed(),
                             indent + QString::fromUtf8(separatorLine(40))};
        for (int i = 0; i < bodyPerPage[p]; ++i)
            expected << indent + QString::fromUtf8(bodyLine(next++));
        QStringList got = pages[p];
        for (QString& line : got) {
            while (line.endsWith(QLatin1Char(' '))) line.chop(1);
        }
        EXPECT_EQ(got, expected);
        // Three blank lines above the heading.
        ASSERT_FALSE(boxes[p].empty());
        EXPECT_NEAR(boxes[p][0].yMin, layout.paintRect(QPageLayout::Point).top() + 3 * lineHeight,
                    lineHeight / 2)
            << boxes[p][0].text.toStdString();
    }
    EXPECT_EQ(next, kBody);

    // One bold and one regular face, both the fixed-pitch face the print font resolves to.
    QFont font(printFontName());
    font.setStyleHint(QFont::TypeWriter);
    const QFontInfo resolved(font);
    ASSERT_TRUE(resolved.fixedPitch());
    const QString face = resolved.family().remove(QLatin1Char(' '));
    QStringList fonts = runTool(QStringLiteral("pdffonts"), {file}).split(QLatin1Char('\n'));
    fonts = fonts.mid(2);
    fonts.removeAll(QString());
    QStringList names;
    for (const QString& row : fonts)
        names << row.section(QLatin1Char(' '), 0, 0).section(QLatin1Char('+'), -1);
    names.sort();
    EXPECT_EQ(names, (QStringList{face, face + QStringLiteral("-Bold")}));
}

// Names in other scripts come from a fallback face that draws them in its own widths; the
// columns after them must still stand at one x on paper, one entry a line.
TEST_F(CupsPrintTest, HostileNamesLineUpOnPaper) {
    const QByteArray natives[] = {
        "plain.txt",
        "rlo\xE2\x80\xAEtxt.exe",
        "ls\xE2\x80\xA8ps\xE2\x80\xA9nel\xC2\x85",
        "esc\x1B[2Jcr\rlf\n",
        "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE5\x90\x8D\xE5\x89\x8D",
        "\xEF\xBC\xA6\xEF\xBC\xB5\xEF\xBC\xAC\xEF\xBC\xAC",  // fullwidth letters
        "cafe\xCC\x81 re\xCC\x81sume\xCC\x81",
        "smile\xF0\x9F\x98\x80",
        "thumb\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD",
        "zw\xE2\x80\x8Dj",
        "bad\x80",
    };
    const ListingLocale en;
    QByteArrayList lines{"Folder /data -- now", "", fullColumnHeading(40), separatorLine(40)};
    for (const QByteArray& native : natives)
        lines << entryLine(displayName(native), EntryKind::File, {1234, 0, 0}, {}, en);
    writeListing(lines);
    QtPrinter printer(kQueue);
    ASSERT_TRUE(print(printer));
    ASSERT_TRUE(view.messages.empty()) << view.messages[0].text.toStdString();

    double pageHeight = 0;
    const auto boxes = wordBoxes(QString::fromUtf8(pdf()), &pageHeight);
    ASSERT_EQ(boxes.size(), 1u);
    // The size and the date words: one of each per entry, each on its own line.
    static const QRegularExpression kDate(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d$"));
    std::vector<const Word*> sizes;
    std::vector<const Word*> dates;
    for (const Word& w : boxes[0]) {
        if (w.text == QStringLiteral("1,234")) sizes.push_back(&w);
        if (kDate.match(w.text).hasMatch()) dates.push_back(&w);
    }
    ASSERT_EQ(sizes.size(), std::size(natives));
    ASSERT_EQ(dates.size(), std::size(natives));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(sizes[i]->xMax, sizes[0]->xMax, 0.05);
        EXPECT_NEAR(dates[i]->xMin, dates[0]->xMin, 0.05);
        if (i > 0) {
            EXPECT_GT(sizes[i]->yMin, sizes[i - 1]->yMax - 0.5);
        }
    }
    // The size's right edge is column 40 + 16 of the line, as for the column heading's "Bytes".
    for (const Word& w : boxes[0]) {
        if (w.text == QStringLiteral("Bytes")) {
            EXPECT_NEAR(w.xMax, sizes[0]->xMax, 0.05);
        }
    }
    // Nothing hidden or reordering reached the paper.
    for (const Word& w : boxes[0])
        for (const QChar c : w.text)
            EXPECT_FALSE((c.category() == QChar::Other_Format && c != QChar(0x200D)) ||
                         c == QChar(0x2028) || c == QChar(0x2029) || c.unicode() < 0x20)
                << w.text.toStdString();
}

TEST_F(CupsPrintTest, LandscapeWithATwoLineHeading) {
    writeListing(
        {"Folder /a/long/", "b -- now", "", fullColumnHeading(40), separatorLine(40), "x"});
    output.dialogOrientation = PageOrientation::Landscape;
    QtPrinter printer(kQueue);
    ASSERT_TRUE(print(printer));
    const QString file = QString::fromUtf8(pdf());
    const std::vector<QStringList> pages = fixedText(file);
    ASSERT_EQ(pages.size(), 1u);
    ASSERT_GE(pages[0].size(), 2);
    // Both heading lines start in the same column, the indent of every printed line.
    const QString first = pages[0][0];
    const QString second = pages[0][1];
    EXPECT_TRUE(first.trimmed() == QStringLiteral("Folder /a/long/")) << first.toStdString();
    EXPECT_TRUE(second.trimmed() == QStringLiteral("b -- now")) << second.toStdString();
    EXPECT_EQ(first.indexOf(QLatin1Char('F')), second.indexOf(QLatin1Char('b')));
    // Lines run along the long edge: on the sheet, each word is taller than it is wide.
    double pageHeight = 0;
    const auto boxes = wordBoxes(file, &pageHeight);
    ASSERT_FALSE(boxes.empty());
    for (const Word& w : boxes[0]) {
        if (w.text.size() > 1) {
            EXPECT_GT(w.yMax - w.yMin, w.xMax - w.xMin) << w.text.toStdString();
        }
    }
}

// A run that fails part-way reaches neither the queue nor the paper.
TEST_F(CupsPrintTest, AFailedRunQueuesNothing) {
    const qsizetype jobsBefore = server_->jobs(kQueue).size();
    writeListing({"Folder /data -- now", "", fullColumnHeading(40)});  // no separator line
    QtPrinter printer(kQueue);
    EXPECT_FALSE(print(printer));
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].title, QStringLiteral("Print"));
    EXPECT_EQ(server_->jobs(kQueue).size(), jobsBefore);
    EXPECT_FALSE(QFile::exists(QString::fromUtf8(pdf())));

    // The same printer makes a whole document next time.
    writeListing({"Folder /data -- now", "", fullColumnHeading(40), separatorLine(40)});
    view.messages.clear();
    EXPECT_TRUE(print(printer));
    EXPECT_TRUE(view.messages.empty());
    EXPECT_EQ(server_->jobs(kQueue).size(), jobsBefore + 1);
    EXPECT_TRUE(QFile::exists(QString::fromUtf8(pdf())));
}

TEST_F(CupsPrintTest, TheSpoolersRefusalIsShown) {
    writeListing({"Folder /data -- now", "", fullColumnHeading(40), separatorLine(40)});
    ASSERT_TRUE(server_->run(QStringLiteral("cupsreject"), {kQueue}))
        << server_->error().toStdString();
    QtPrinter printer(kQueue);
    const bool printed = PrintListing(state, output, printer, view.dialogs());
    server_->run(QStringLiteral("cupsaccept"), {kQueue});
    EXPECT_FALSE(printed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_TRUE(view.messages[0].text.contains(QStringLiteral("not accepting jobs")))
        << view.messages[0].text.toStdString();
    EXPECT_EQ(view.messages[0].icon, MessageIcon::Exclamation);
}

TEST_F(CupsPrintTest, NoPrinterIsShownBeforeAnythingIsMade) {
    writeListing({"Folder /data -- now", "", fullColumnHeading(40), separatorLine(40)});
    ASSERT_TRUE(server_->run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), kQueue}))
        << server_->error().toStdString();
    bool printed;
    {
        QtPrinter printer;  // the system's default, and there is none
        printed = PrintListing(state, output, printer, view.dialogs());
    }
    ASSERT_TRUE(server_->addQueue(kQueue, pdf())) << server_->error().toStdString();
    EXPECT_FALSE(printed);
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0].text, QStringLiteral("No printer is installed."));
}

// The real print dialog on the real printer, answered as soon as it shows.
TEST_F(CupsPrintTest, PrinterDialogReturnsTheOrientationOrNothing) {
    QtPrinter printer(kQueue);
    QtPrinterDialog dialog(printer, nullptr);
    const auto answerWith = [](bool accept) {
        QTimer::singleShot(0, [accept] {
            auto* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(shown, nullptr);
            accept ? shown->accept() : shown->reject();
        });
    };
    answerWith(false);
    EXPECT_EQ(dialog.showPrinter(PageOrientation::Landscape), std::nullopt);
    answerWith(true);
    EXPECT_EQ(dialog.showPrinter(PageOrientation::Landscape), PageOrientation::Landscape);
    EXPECT_EQ(printer.deviceName(), kQueue);
    answerWith(true);
    EXPECT_EQ(dialog.showPrinter(PageOrientation::Portrait), PageOrientation::Portrait);
}

}  // namespace
}  // namespace lumarist
