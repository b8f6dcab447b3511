/*
 * Measures the contrast of two colours and moves text colours that are too faint towards a
 * fallback until they reach kReadableContrast. keepTextReadable walks the fragments of a document,
 * asks readableOn about each explicit foreground and writes back the ones that changed.
 */
#include "platform/qt/ReadableColour.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumarist {
namespace {

double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

// t runs from 0 (`from`) to 1 (`to`). Alpha is not carried over: the result is opaque.
QColor mix(const QColor& from, const QColor& to, double t) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    // The 0.05 keeps the divisor off zero: black on white gives 1.05 / 0.05 = 21. Taking max and
    // min makes the order of the arguments irrelevant.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& wanted, const QColor& background, const QColor& fallback) {
    if (contrastRatio(wanted, background) >= kReadableContrast) return wanted;
    // Twenty steps are finer than the eye tells apart, and few enough to take at every load.
    for (int step = 1; step < 20; ++step) {
        const QColor candidate = mix(wanted, fallback, step / 20.0);
        if (contrastRatio(candidate, background) >= kReadableContrast) return candidate;
    }
    // Step 20 would be `fallback` itself, so it is returned without being measured.
    return fallback;
}

void keepTextReadable(QTextDocument& document, const QColor& background, const QColor& text) {
    // The changes are gathered first: changing a run's format while walking the fragments would
    // merge and split them under the walk.
    struct Run {
        int start;
        int length;
        QColor colour;
    };
    std::vector<Run> runs;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!format.hasProperty(QTextFormat::ForegroundBrush)) continue;
            const QColor colour = format.foreground().color();
            const QColor readable = readableOn(colour, background, text);
            if (readable != colour)
                runs.push_back({fragment.position(), fragment.length(), readable});
        }
    }
    // Formats change but no characters do, so the gathered positions stay valid throughout.
    for (const Run& run : runs) {
        QTextCursor cursor(&document);
        cursor.setPosition(run.start);
        cursor.setPosition(run.start + run.length, QTextCursor::KeepAnchor);
        QTextCharFormat format;
        format.setForeground(run.colour);
        // Merging a format that holds the foreground alone leaves the run's font, weight and size
        // as they were.
        cursor.mergeCharFormat(format);
    }
}

}  // namespace lumarist
