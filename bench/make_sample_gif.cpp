// Writes a sample animation to a file:
//   make_sample_gif OUT.gif WIDTH HEIGHT FRAMES [noise|plasma|shapes [DELAY_CS]]
// (DELAY_CS: each frame's delay in hundredths of a second, 10 unless given.)
// Frames go to the file as they are encoded, so a file of hundreds of megabytes never sits
// in memory whole.
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench/sample_gif.h"

namespace {

int WriteToFile(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::FILE*>(gif->UserData);
    return static_cast<int>(std::fwrite(data, 1, static_cast<std::size_t>(length), out));
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

int main(int argc, char** argv) {
    bench::SampleContent content = bench::SampleContent::Noise;
    if (argc < 5 || argc > 7 || (argc >= 6 && !bench::ContentFromName(argv[5], content))) {
        std::fprintf(stderr, "usage: make_sample_gif OUT.gif WIDTH HEIGHT FRAMES [noise|plasma|shapes [DELAY_CS]]\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]), frames = std::atoi(argv[4]);
    const int delayCs = argc == 7 ? std::atoi(argv[6]) : 10;
    if (width <= 0 || height <= 0 || frames <= 0 || width > 65535 || height > 65535 || delayCs < 0 ||
        delayCs > 65535) {
        std::fprintf(stderr, "make_sample_gif: sizes must be 1..65535, frames at least 1, the delay 0..65535\n");
        return 2;
    }
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(argv[1], "wb"));
    int error = 0;
    GifFileType* gif = out ? EGifOpen(out.get(), WriteToFile, &error) : nullptr;
    const bool written = gif && bench::WriteSampleGif(gif, width, height, frames, content, delayCs);
    if (!written || std::fclose(out.release()) != 0) {
        std::fprintf(stderr, "make_sample_gif: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
