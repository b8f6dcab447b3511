/*
 * Stands in for the printer, printer dialog, clipboard and save dialog so that output code can run
 * without devices or windows. The fakes record the calls they receive, and a test reads those
 * records afterwards or sets a failure beforehand. FakeOutputView owns one of each and hands out
 * references, so a test can assign a fresh RecordingPrinter to recorder between runs and the code
 * under test will use it.
 */
#pragma once

#include "support/FakeView.h"

#include "output/OutputView.h"
#include "platform/PlatformError.h"

#include <QStringList>
#include <deque>
#include <optional>
#include <vector>

namespace lumarist::test {

// A printer that keeps every line it is given, page by page, and moves its print position by a
// fixed line height. It can be told to fail at any call.
class RecordingPrinter : public Printer {
public:
    struct Line {
        QString text;
        bool bold;
    };

    void setOrientation(PageOrientation value) override {
        step(QStringLiteral("orientation"));
        orientation = value;
    }
    void setFontName(const QString& name) override {
        step(QStringLiteral("font ") + name);
        fontName = name;
    }
    void setFontSize(double points) override {
        step(QStringLiteral("size ") + QString::number(points));
        fontSize = points;
    }
    void setFontBold(bool value) override {
        step(value ? QStringLiteral("bold") : QStringLiteral("regular"));
        bold = value;
    }
    // One call may carry several lines: "a\r\nb" adds two entries and moves y by 400 at the
    // default height, yet leaves a single "line" in steps. Counts taken from steps are therefore
    // calls, not printed lines.
    void printLine(const QString& text) override {
        step(QStringLiteral("line"));
        if (pages.empty()) pages.emplace_back();
        for (const QString& part : text.split(QStringLiteral("\r\n"))) {
            pages.back().push_back({part, bold});
            y += lineHeight;
        }
    }
    int currentY() const override { return y; }
    int height() const override { return pageHeight; }
    void newPage() override {
        step(QStringLiteral("newPage"));
        // The first page is otherwise created by the first line; without this, newPage() on an
        // untouched printer would leave one page instead of two.
        if (pages.empty()) pages.emplace_back();
        pages.emplace_back();
        y = 0;
    }
    void endDoc() override {
        step(QStringLiteral("endDoc"));
        ended = true;
    }
    // Bypasses step(): a failure thrown from a noexcept method would end the process.
    void abort() noexcept override {
        steps << QStringLiteral("abort");
        aborted = true;
    }
    QString deviceName() const override { return name; }

    // What a page looks like: each line as "B " (bold) or "  " (regular) and its text.
    QStringList page(size_t index) const {
        QStringList out;
        for (const Line& line : pages.at(index))
            out << (line.bold ? QStringLiteral("B ") : QStringLiteral("  ")) + line.text;
        return out;
    }

    // Both are in the unit of currentY(); at the defaults fifteen lines reach the page height.
    int lineHeight = 200;
    int pageHeight = 3000;
    QString name = QStringLiteral("Office Laser");
    // The call (as named in `steps`) and how many of its kind succeed before it fails.
    QString failStep;
    // Counted down only by calls that match failStep. With "line" and 8, eight lines pass and the
    // ninth throws; the counter is then negative, so later lines pass again.
    int failAfter = 0;
    PlatformError failure{5, QStringLiteral("Input/output error")};

    PageOrientation orientation = PageOrientation::Portrait;
    QString fontName;
    double fontSize = 0;
    bool bold = false;
    int y = 0;
    std::vector<std::vector<Line>> pages;
    QStringList steps;
    bool ended = false;
    bool aborted = false;

private:
    // Runs before the caller changes anything, so a failed call leaves neither an entry in steps
    // nor a new state; after a failed endDoc(), ended is still false.
    void step(const QString& what) {
        if (!failStep.isEmpty() && what == failStep && failAfter-- == 0) throw failure;
        steps << what;
    }
};

// An empty answer is a cancelled dialog. The orientation shown is noted even when the call then
// throws, and onShow runs before answer is read, so it can still change the result.
class FakePrinterDialog : public PrinterDialog {
public:
    std::optional<PageOrientation> showPrinter(PageOrientation shown) override {
        shownWith.push_back(shown);
        if (failure) throw *failure;
        if (onShow) onShow();
        return answer;
    }
    std::optional<PageOrientation> answer;
    std::optional<PlatformError> failure;
    std::function<void()> onShow;
    std::vector<PageOrientation> shownWith;
};

// The initial text lets a test see whether the old content survived. A set failure throws before
// text or calls change; after clear() text is empty, which differs from an empty string.
class FakeClipboard : public Clipboard {
public:
    void clear() override {
        if (failure) throw *failure;
        text.reset();
        calls << QStringLiteral("clear");
    }
    void setText(const QString& value) override {
        if (failure) throw *failure;
        text = value;
        calls << QStringLiteral("setText");
    }
    std::optional<QString> text = QStringLiteral("held before");
    QStringList calls;
    std::optional<PlatformError> failure;
};

// The main window's output side: label, printer, dialog and clipboard, all recorded. The save
// dialog remembers what it was asked with.
class FakeOutputView : public FakeView, public OutputView {
public:
    void setPrinterLabel(const QString& caption) override {
        printerLabel = caption;
        // Notes whether the printer had been used when the label changed. Steps stay in the
        // recorder until it is replaced, so a second print on the same one reads as "caption after
        // printing".
        labelSteps << (recorder.steps.isEmpty() ? QStringLiteral("caption")
                                                : QStringLiteral("caption after printing"));
    }
    Printer& printer() override { return recorder; }
    PrinterDialog& printerDialog() override { return dialog; }
    Clipboard& clipboard() override { return board; }

    // Only records the question; the answer still comes from FakeView.
    std::optional<QString> saveFileName(const QString& filter, const QString& lastFileName,
                                        const QString& title) override {
        saveAsked.push_back({filter, lastFileName});
        return FakeView::saveFileName(filter, lastFileName, title);
    }

    struct SaveAsked {
        QString filter, lastFileName;
    };
    std::vector<SaveAsked> saveAsked;
    QString printerLabel = QStringLiteral("Printer: before");
    QStringList labelSteps;
    RecordingPrinter recorder;
    FakePrinterDialog dialog;
    FakeClipboard board;
};

}  // namespace lumarist::test
