// A large animated GIF made on the spot with giflib's encoder, so the load benchmarks and
// the whole-process comparisons need no big file in the tree. The pixels are a drifting
// diagonal ramp with noise: busy enough that LZW codes stay long (close to a photograph's
// compression ratio), and different in every frame.
#pragma once

#include <gif_lib.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace bench {

inline int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + length);
    return length;
}

// A GIF89a of `frames` full-size frames with one global 256-colour table, looping forever,
// 100 ms per frame.
inline std::vector<std::uint8_t> MakeSampleGif(int width, int height, int frames) {
    std::vector<std::uint8_t> bytes;
    int error = 0;
    GifFileType* gif = EGifOpen(&bytes, AppendToVector, &error);
    if (!gif) throw std::runtime_error("EGifOpen failed");
    GifColorType colors[256];
    for (int i = 0; i < 256; ++i)
        colors[i] = GifColorType{static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i),
                                 static_cast<GifByteType>((i * 7) & 255)};
    ColorMapObject* map = GifMakeMapObject(256, colors);
    bool ok = map && EGifPutScreenDesc(gif, width, height, 8, 0, map) != GIF_ERROR;
    GifFreeMapObject(map);
    EGifSetGifVersion(gif, true);
    const GifByteType loop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") != GIF_ERROR &&
         EGifPutExtensionBlock(gif, 3, loop) != GIF_ERROR && EGifPutExtensionTrailer(gif) != GIF_ERROR;
    std::vector<GifByteType> row(static_cast<std::size_t>(width));
    std::uint32_t noise = 12345;
    for (int f = 0; f < frames && ok; ++f) {
        const GifByteType control[] = {0x04, 10, 0, 0};  // keep the frame, 100 ms
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control) != GIF_ERROR &&
             EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) != GIF_ERROR;
        for (int y = 0; y < height && ok; ++y) {
            for (int x = 0; x < width; ++x) {
                noise = noise * 1664525u + 1013904223u;
                row[static_cast<std::size_t>(x)] = static_cast<GifByteType>(((x + y) / 4 + 9 * f) + (noise >> 30));
            }
            ok = EGifPutLine(gif, row.data(), width) != GIF_ERROR;
        }
    }
    if (EGifCloseFile(gif, &error) == GIF_ERROR || !ok) throw std::runtime_error("encoding the sample GIF failed");
    return bytes;
}

}  // namespace bench
