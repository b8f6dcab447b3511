#pragma once

#include <QColor>

class QTextDocument;

namespace lumarist {

// The contrast ratio of two colours as the accessibility guidelines reckon it: from 1 (the same
// luminance) to 21 (black on white). Normal text wants 4.5 at least.
double contrastRatio(const QColor& a, const QColor& b);

constexpr double kReadableContrast = 4.5;

// `wanted` when it reads well on `background`; otherwise `wanted` drawn towards `fallback` (the
// palette's own text colour for that background) just far enough that it does, so that a blue
// heading stays bluish under a dark theme. `fallback` itself when even it does not read well.
QColor readableOn(const QColor& wanted, const QColor& background, const QColor& fallback);

// Every coloured run of the document that would not read well on `background` takes its
// readable form (readableOn with `text`). Runs without a colour of their own already follow the
// palette.
void keepTextReadable(QTextDocument& document, const QColor& background, const QColor& text);

}  // namespace lumarist
