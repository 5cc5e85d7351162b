// The baseline process of the WebP decode comparison (bench/picture_bench.py): reads a WebP file
// into memory and composes every frame with libwebp's animation decoder, as the WebP room asks
// it to (BGRA, not premultiplied, on the calling thread), and nothing else. Exit code 1 when the
// file does not decode whole.
#include <webp/demux.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

struct DecoderDeleter {
    void operator()(WebPAnimDecoder* decoder) const { WebPAnimDecoderDelete(decoder); }
};

std::vector<std::uint8_t> ReadWhole(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: webp_decode_only FILE.webp\n");
        return 2;
    }
    const std::vector<std::uint8_t> bytes = ReadWhole(argv[1]);
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return 1;
    options.color_mode = MODE_BGRA;
    options.use_threads = 0;
    const WebPData data{bytes.data(), bytes.size()};
    const std::unique_ptr<WebPAnimDecoder, DecoderDeleter> decoder(WebPAnimDecoderNew(&data, &options));
    WebPAnimInfo info;
    if (!decoder || !WebPAnimDecoderGetInfo(decoder.get(), &info)) return 1;
    std::uint32_t frames = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder.get())) {
        std::uint8_t* canvas = nullptr;
        int timestampMs = 0;
        if (!WebPAnimDecoderGetNext(decoder.get(), &canvas, &timestampMs)) return 1;
        ++frames;
    }
    std::printf("%u frames\n", frames);
    return frames == info.frame_count ? 0 : 1;
}
