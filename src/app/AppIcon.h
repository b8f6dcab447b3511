#pragma once

#include <QIcon>
#include <QPixmap>

namespace lumarist {

// The program's icon: the sizes rendered at build time from resources/lumarist.svg, the same
// files the package installs in the icon theme.
QIcon appIcon();
QPixmap appIconPixmap(int size);

}  // namespace lumarist
