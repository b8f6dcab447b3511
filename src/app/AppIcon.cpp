#include "app/AppIcon.h"

// The icon's files are built into the window part; a program that links it as a library
// registers them here, as nothing else refers to them.
static void registerIconFiles() {
    Q_INIT_RESOURCE(app_icon);
}

namespace lumarist {

QIcon appIcon() {
    static const bool registered = (registerIconFiles(), true);
    Q_UNUSED(registered);
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/lumarist.png").arg(size), QSize(size, size));
    return icon;
}

QPixmap appIconPixmap(int size) {
    return appIcon().pixmap(size);
}

}  // namespace lumarist
