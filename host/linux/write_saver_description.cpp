// Writes the xscreensaver description of `anigif saver` from the saver's one list of settings
// (host/saver_options.h): the build runs it, and the description installed is what it writes.
#include <cstdio>
#include <fstream>

#include "host/saver_options.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_saver_description OUT.xml\n");
        return 2;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << saver::XScreenSaverDescription();
    return out.good() ? 0 : 1;
}
