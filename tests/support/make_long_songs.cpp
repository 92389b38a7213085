// Writes the long songs of long_songs.h into the folder given, for the
// check that compiles them with the driver's compiler
// (scripts/compression-check.sh).
#include <iostream>

#include "long_songs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make-long-songs OUTDIR\n";
        return 2;
    }
    tonequill::testing::writeLongSongs(argv[1]);
    return 0;
}
