#include "app/Main.h"

// The window part's place is fixed when the program is built: beside the program in the build
// tree, in the installation's own library folder once installed.
int main(int argc, char** argv) {
    return lumarist::Main(argc, argv, LUMARIST_GUI_PART);
}
