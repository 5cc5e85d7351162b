// Writes the benchmarks' sample animation to a file: make_sample_gif OUT.gif WIDTH HEIGHT FRAMES.
#include <cstdio>
#include <cstdlib>

#include "bench/sample_gif.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_sample_gif OUT.gif WIDTH HEIGHT FRAMES\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), frames = std::atoi(argv[4]);
    if (width <= 0 || height <= 0 || frames <= 0 || width > 65535 || height > 65535) {
        std::fprintf(stderr, "make_sample_gif: sizes must be 1..65535 and frames at least 1\n");
        return 2;
    }
    const auto bytes = bench::MakeSampleGif(width, height, frames);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out) != 0) {
        std::fprintf(stderr, "make_sample_gif: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
