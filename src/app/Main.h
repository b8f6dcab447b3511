#pragma once

namespace lumarist {

// Starts the program: the layout values, the main window's Load, the window shown maximised,
// then its Activate handling. Returns the exit status once the main window has closed.
// `guiPartPath` is where this build put the window part (app/GuiPart.h): an absolute path.
int Main(int argc, char** argv, const char* guiPartPath);

}  // namespace lumarist
