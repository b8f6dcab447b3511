#pragma once

#include <cmath>

namespace lumarist {

// Window layouts are designed in twips (1/1440 inch). pixels = twips x logical DPI / 1440.
inline int twipsToPixels(double twips, double logicalDpi) {
    return static_cast<int>(std::lround(twips * logicalDpi / 1440.0));
}
inline double pixelsToTwips(double pixels, double logicalDpi) {
    return pixels * 1440.0 / logicalDpi;
}

}  // namespace lumarist
