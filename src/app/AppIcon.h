#pragma once

#include <QIcon>
#include <QPixmap>

namespace lumarist {

// The program's icon, drawn in code: a sheet with ruled listing lines and a folder tab.
QPixmap appIconPixmap(int size);
QIcon appIcon();

}  // namespace lumarist
