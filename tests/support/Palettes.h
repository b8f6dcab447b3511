#pragma once

#include "platform/qt/ReadableColour.h"

#include <QApplication>
#include <QImage>
#include <QPalette>
#include <QStyle>

#include <algorithm>
#include <vector>

namespace lumarist::test {

// The palettes the windows must read well under: the style's own, a dark theme's and a
// high-contrast one. The dark theme keeps the toolkit's blue link colour, as many dark schemes
// do, so a link drawn in it is the case to mend.
struct NamedPalette {
    const char* name;
    QPalette palette;
};

inline QPalette paletteOf(const QColor& window, const QColor& text, const QColor& base,
                          const QColor& link, const QColor& highlight) {
    QPalette palette(QApplication::style()->standardPalette());
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::AlternateBase, window);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::BrightText, text);
        palette.setColor(group, QPalette::Link, link);
        palette.setColor(group, QPalette::Highlight, highlight);
        palette.setColor(group, QPalette::HighlightedText, base);
        palette.setColor(group, QPalette::ToolTipBase, base);
        palette.setColor(group, QPalette::ToolTipText, text);
        palette.setColor(group, QPalette::PlaceholderText, text);
        palette.setColor(group, QPalette::Light, window.lighter(150));
        palette.setColor(group, QPalette::Midlight, window.lighter(125));
        palette.setColor(group, QPalette::Mid, window.darker(125));
        palette.setColor(group, QPalette::Dark, window.darker(150));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0));
    }
    return palette;
}

inline std::vector<NamedPalette> testPalettes() {
    return {
        {"default", QApplication::style()->standardPalette()},
        {"dark", paletteOf(QColor(0x35, 0x35, 0x35), QColor(0xdd, 0xdd, 0xdd),
                           QColor(0x2a, 0x2a, 0x2a), QColor(0, 0, 255), QColor(0x3d, 0x7a, 0xd6))},
        {"high-contrast", paletteOf(QColor(0, 0, 0), QColor(255, 255, 255), QColor(0, 0, 0),
                                    QColor(255, 255, 0), QColor(0x1a, 0xeb, 0xff))},
    };
}

// The strongest contrast any pixel of an image of a text makes with its first pixel, the
// background the text sits on: the text's own contrast, as it is painted.
inline double strongestContrast(const QImage& image) {
    if (image.isNull()) return 0;
    const QColor background = image.pixelColor(0, 0);
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrastRatio(background, image.pixelColor(x, y)));
    return best;
}

// Sets the application's palette for as long as it lives.
class PaletteScope {
public:
    explicit PaletteScope(const QPalette& palette) : previous_(QApplication::palette()) {
        QApplication::setPalette(palette);
    }
    ~PaletteScope() { QApplication::setPalette(previous_); }
    PaletteScope(const PaletteScope&) = delete;
    PaletteScope& operator=(const PaletteScope&) = delete;

private:
    QPalette previous_;
};

}  // namespace lumarist::test
