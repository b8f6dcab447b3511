#pragma once

namespace lumarist {

// The main window's size rules, in twips. Only the viewer's size and the printer label's left
// edge follow the window; everything else keeps its design place.
inline constexpr double kViewerLeft = 5040;
inline constexpr double kViewerTop = 1320;

struct ViewerSize {
    double width, height;
};

// The window's outer width and height decide the viewer's size. The rules jump on purpose: at
// a width of 11625 the viewer is 6255 wide, at 11626 it is 6076.
inline ViewerSize viewerSizeFor(double windowWidth, double windowHeight) {
    return {windowWidth > 11625 ? windowWidth - 5550 : 6255,
            windowHeight > 8685 ? windowHeight - 4000 : 5175};
}

// Centres the printer label under the buttons, on the middle of the strip left of the viewer;
// a label too wide for that sits at the left edge.
inline double printerLabelLeft(double viewerLeft, double labelWidth) {
    const double half = viewerLeft / 2;
    const double labelHalf = labelWidth / 2;
    return half > labelHalf ? half - labelHalf : 0;
}

}  // namespace lumarist
