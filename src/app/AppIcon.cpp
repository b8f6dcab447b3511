#include "app/AppIcon.h"

#include <QPainter>
#include <QPainterPath>

namespace lumarist {

QPixmap appIconPixmap(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);

    // Folder tab and body in the window's light yellow with a dark outline.
    QPainterPath folder;
    folder.moveTo(4, 14);
    folder.lineTo(22, 14);
    folder.lineTo(27, 19);
    folder.lineTo(60, 19);
    folder.lineTo(60, 58);
    folder.lineTo(4, 58);
    folder.closeSubpath();
    p.setPen(QPen(QColor(90, 70, 20), 2));
    p.setBrush(QColor(255, 220, 110));
    p.drawPath(folder);

    // The listing sheet.
    p.setBrush(QColor(255, 255, 240));
    p.setPen(QPen(QColor(60, 60, 60), 1.5));
    p.drawRect(QRectF(12, 6, 40, 46));
    // Columns of a listing: names left, sizes right.
    p.setPen(QPen(QColor(0, 0, 200), 2.5));
    p.drawLine(QPointF(16, 13), QPointF(48, 13));
    p.setPen(QPen(QColor(40, 40, 40), 2));
    for (int row = 0; row < 6; ++row) {
        const double y = 20 + row * 5.2;
        p.drawLine(QPointF(16, y), QPointF(16 + 10 + (row * 7) % 9, y));
        p.drawLine(QPointF(38, y), QPointF(48, y));
    }
    // The busy circle in red.
    p.setPen(QPen(Qt::black, 1.5));
    p.setBrush(QColor(255, 0, 0));
    p.drawEllipse(QPointF(50, 50), 8, 8);
    return pixmap;
}

QIcon appIcon() {
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(appIconPixmap(size));
    return icon;
}

}  // namespace lumarist
