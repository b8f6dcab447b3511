#pragma once

namespace lumarist {

// Starts the program: the layout values, the main window's Load, the window shown maximised,
// then its Activate handling. Returns the exit status once the main window has closed.
int Main(int argc, char** argv);

}  // namespace lumarist
