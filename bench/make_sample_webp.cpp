// Writes a sample animated WebP through libwebp's animation encoder (WebPAnimEncoder):
//   make_sample_webp OUT.webp WIDTH HEIGHT FRAMES video|shapes|sticker lossy|lossless [DURATION_MS]
// video: a full-colour plasma with film grain, as footage converted to WebP looks; shapes: the
// GIF samples' desktop (windows, scrolling text, a ball, a pointer) in full colour; sticker:
// plasma-coloured blobs with soft edges over transparent pixels. Frames are made one at a time
// (the encoder keeps only what it needs of the ones before), so a 1080p sample never sits in
// memory as raw frames. Every frame differs from the one before, so the encoder merges none.
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "bench/sample_gif.h"

namespace {

enum class Content { Video, Shapes, Sticker };

struct Options {
    const char* out = nullptr;
    int width = 0;
    int height = 0;
    int frames = 0;
    Content content = Content::Video;
    bool lossless = false;
    int durationMs = 40;
};

std::uint32_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint32_t h = a * 0x9E3779B1u ^ (b * 0x85EBCA77u) ^ (c + 0x7F4A7C15u);
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// The plasma of the GIF samples without their 216-colour reduction: every channel smooth.
class Plasma {
public:
    Plasma(int width, int height) : width_(width), ring_(static_cast<std::size_t>(width) * height) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                ring_[static_cast<std::size_t>(y) * width + x] =
                    static_cast<std::uint16_t>(std::hypot(x - width / 2, y - height / 2) * 3.0);
    }
    // R, G, B of a pixel at frame t.
    void At(int x, int y, int t, std::uint8_t* rgb) const {
        const auto& s = bench::sample_detail::SineTable();
        const auto sine = [&s](int i) { return s[static_cast<std::size_t>(i & 1023)]; };
        const int v = sine(x * 3 + 7 * t) + sine(y * 4 - 5 * t) + sine((x + y) * 2 + 11 * t) +
                      sine(ring_[static_cast<std::size_t>(y) * width_ + x] + 13 * t);
        rgb[0] = static_cast<std::uint8_t>(sine(v * 2 + 6 * t));
        rgb[1] = static_cast<std::uint8_t>(sine(v * 2 + 341));
        rgb[2] = static_cast<std::uint8_t>(sine(v + 682 - 4 * t));
    }

private:
    int width_;
    std::vector<std::uint16_t> ring_;
};

void FillVideo(const Plasma& plasma, std::uint8_t* rgba, int width, int height, int t) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, rgba += 4) {
            plasma.At(x, y, t, rgba);
            // Grain of a few levels, new every frame: what keeps footage from compressing to nothing.
            const int grain = static_cast<int>(Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                                    static_cast<std::uint32_t>(t)) % 13) - 6;
            for (int c = 0; c < 3; ++c) rgba[c] = Clamp8(rgba[c] + grain);
            rgba[3] = 255;
        }
}

void FillShapes(const bench::sample_detail::ShapesRows& rows, const bench::sample_detail::Palette& colors,
                std::vector<GifByteType>& row, std::uint8_t* rgba, int width, int height, int t) {
    for (int y = 0; y < height; ++y) {
        rows.Fill(row.data(), width, y, t);
        for (int x = 0; x < width; ++x, rgba += 4) {
            const GifColorType& c = colors[row[static_cast<std::size_t>(x)]];
            rgba[0] = c.Red;
            rgba[1] = c.Green;
            rgba[2] = c.Blue;
            rgba[3] = 255;
        }
    }
}

// Three blobs: one that breathes in the middle (so the middle of the screen always holds some of
// it) and two that circle it; their edges fade over a band of pixels.
void FillSticker(const Plasma& plasma, std::uint8_t* rgba, int width, int height, int t) {
    struct Blob {
        double cx, cy, radius;
    };
    const double w = width, h = height, angle = t * 0.11;
    const Blob blobs[] = {
        {w / 2, h / 2, h * (0.22 + 0.04 * std::sin(t * 0.2))},
        {w / 2 + w * 0.3 * std::cos(angle), h / 2 + h * 0.3 * std::sin(angle), h * 0.12},
        {w / 2 - w * 0.3 * std::cos(angle * 0.7), h / 2 + h * 0.25 * std::sin(angle * 1.3), h * 0.09},
    };
    const double edge = std::max(4.0, h / 40);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, rgba += 4) {
            double cover = 0;
            for (const Blob& b : blobs) {
                const double inside = (b.radius - std::hypot(x - b.cx, y - b.cy)) / edge;
                cover = std::max(cover, std::clamp(inside, 0.0, 1.0));
            }
            plasma.At(x, y, t, rgba);
            rgba[3] = static_cast<std::uint8_t>(std::lround(cover * 255));
        }
}

bool ParseOptions(int argc, char** argv, Options& o) {
    if (argc != 7 && argc != 8) return false;
    o.out = argv[1];
    o.width = std::atoi(argv[2]);
    o.height = std::atoi(argv[3]);
    o.frames = std::atoi(argv[4]);
    const std::string_view content = argv[5], compression = argv[6];
    if (content == "video") o.content = Content::Video;
    else if (content == "shapes") o.content = Content::Shapes;
    else if (content == "sticker") o.content = Content::Sticker;
    else return false;
    if (compression != "lossy" && compression != "lossless") return false;
    o.lossless = compression == "lossless";
    if (argc == 8) o.durationMs = std::atoi(argv[7]);
    return o.width > 0 && o.height > 0 && o.width <= WEBP_MAX_DIMENSION && o.height <= WEBP_MAX_DIMENSION &&
           o.frames > 1 && o.durationMs > 0;
}

// Lossy at cwebp's default quality, as most WebPs on the web are; lossless at a low effort, which
// costs little in size on these samples and keeps making a 1080p one within a minute or so.
WebPConfig EncoderConfig(bool lossless) {
    WebPConfig config;
    WebPConfigInit(&config);
    if (lossless) {
        config.lossless = 1;
        config.quality = 25;
        config.method = 1;
    } else {
        config.quality = 75;
        config.method = 4;
    }
    return config;
}

struct EncoderDeleter {
    void operator()(WebPAnimEncoder* encoder) const { WebPAnimEncoderDelete(encoder); }
};
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

bool Encode(const Options& o, WebPData& data) {
    WebPAnimEncoderOptions encoderOptions;
    if (!WebPAnimEncoderOptionsInit(&encoderOptions)) return false;
    encoderOptions.anim_params.loop_count = 0;
    encoderOptions.anim_params.bgcolor = 0xFF000000;
    const std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
        WebPAnimEncoderNew(o.width, o.height, &encoderOptions));
    if (!encoder) return false;
    const WebPConfig config = EncoderConfig(o.lossless);
    const Plasma plasma(o.width, o.height);
    const bench::sample_detail::ShapesRows shapes(o.width, o.height);
    const bench::sample_detail::Palette colors = bench::sample_detail::ShapesRows::Colors();
    std::vector<GifByteType> row(static_cast<std::size_t>(o.width));
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(o.width) * o.height * 4);
    for (int t = 0; t < o.frames; ++t) {
        switch (o.content) {
        case Content::Video: FillVideo(plasma, rgba.data(), o.width, o.height, t); break;
        case Content::Shapes: FillShapes(shapes, colors, row, rgba.data(), o.width, o.height, t); break;
        case Content::Sticker: FillSticker(plasma, rgba.data(), o.width, o.height, t); break;
        }
        WebPPicture picture;
        if (!WebPPictureInit(&picture)) return false;
        picture.use_argb = 1;
        picture.width = o.width;
        picture.height = o.height;
        const bool added = WebPPictureImportRGBA(&picture, rgba.data(), o.width * 4) &&
                           WebPAnimEncoderAdd(encoder.get(), &picture, t * o.durationMs, &config);
        WebPPictureFree(&picture);
        if (!added) {
            std::fprintf(stderr, "make_sample_webp: frame %d: %s\n", t + 1, WebPAnimEncoderGetError(encoder.get()));
            return false;
        }
    }
    // The closing timestamp gives the last frame its duration.
    return WebPAnimEncoderAdd(encoder.get(), nullptr, o.frames * o.durationMs, nullptr) &&
           WebPAnimEncoderAssemble(encoder.get(), &data);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!ParseOptions(argc, argv, o)) {
        std::fprintf(stderr, "usage: make_sample_webp OUT.webp WIDTH HEIGHT FRAMES video|shapes|sticker "
                             "lossy|lossless [DURATION_MS]\n");
        return 2;
    }
    WebPData data;
    WebPDataInit(&data);
    const bool encoded = Encode(o, data);
    std::unique_ptr<std::FILE, FileCloser> out(encoded ? std::fopen(o.out, "wb") : nullptr);
    const bool written = out && std::fwrite(data.bytes, 1, data.size, out.get()) == data.size &&
                         std::fclose(out.release()) == 0;
    WebPDataClear(&data);
    if (!written) {
        std::fprintf(stderr, "make_sample_webp: cannot write %s\n", o.out);
        return 1;
    }
    return 0;
}
