/*
 * Passes the command line to lumarist::Main and returns its result as exit status.
 */
#include "app/Main.h"

int main(int argc, char** argv) {
    return lumarist::Main(argc, argv);
}
