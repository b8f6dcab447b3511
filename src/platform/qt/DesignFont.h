#pragma once

#include <QFont>
#include <QString>

namespace lumarist {

// A font the window designs name, with the fallbacks that stand in for it where it is not
// installed: "MS Sans Serif" falls back to a sans-serif face, "Times New Roman" to its metric
// twin or another serif face, "Courier New" to a fixed-pitch face.
QFont designFont(const QString& family, double points);

}  // namespace lumarist
