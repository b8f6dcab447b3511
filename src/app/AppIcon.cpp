/*
 * Gathers one embedded PNG per size into an icon, from which pixmaps are drawn.
 */
#include "app/AppIcon.h"

namespace lumarist {

// The single arg fills both %1 marks: 16 gives :/icons/16x16/lumarist.png.
QIcon appIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/lumarist.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap appIconPixmap(int size) {
    return appIcon().pixmap(size);
}

}  // namespace lumarist
