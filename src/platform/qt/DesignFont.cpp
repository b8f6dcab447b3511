/*
 * Builds a font from a family name and a size in points, with an ordered list of substitute
 * families and a style hint for Qt to match by.
 */
#include "platform/qt/DesignFont.h"

#include <QStringList>

namespace lumarist {

QFont designFont(const QString& family, double points) {
    QFont font(family);
    QStringList families{family};
    if (family == QLatin1String("Times New Roman")) {
        families << QStringLiteral("Liberation Serif") << QStringLiteral("DejaVu Serif");
        font.setStyleHint(QFont::Serif);
    } else if (family == QLatin1String("Courier New")) {
        families << QStringLiteral("Liberation Mono") << QStringLiteral("DejaVu Sans Mono");
        font.setStyleHint(QFont::TypeWriter);
        font.setFixedPitch(true);
    } else {
        // Any family not named above lands here, a serif or fixed-pitch one too.
        families << QStringLiteral("Microsoft Sans Serif") << QStringLiteral("Liberation Sans")
                 << QStringLiteral("DejaVu Sans");
        font.setStyleHint(QFont::SansSerif);
    }
    font.setFamilies(families);
    font.setPointSizeF(points);
    return font;
}

}  // namespace lumarist
