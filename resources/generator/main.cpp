// make_assets GIF_OUT BMP_OUT [--preview DIR]
// Writes the built-in animation and the notice picture. The output depends on nothing
// but this program, so every build embeds the same pictures. --preview also writes each
// animation frame as DIR/frame-NN.ppm for a look at the scene.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "resources/generator/aurora.h"
#include "resources/generator/gif_writer.h"
#include "resources/generator/notice.h"

namespace {

constexpr std::size_t kAnimationBytes = 2'290'182;

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

void WritePreview(const std::string& dir, int frame, const std::vector<gen::Rgb8>& pixels) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame-%02d.ppm", frame + 1);
    std::vector<std::uint8_t> bytes;
    const std::string header = "P6\n" + std::to_string(gen::kSceneWidth) + " " + std::to_string(gen::kSceneHeight) + "\n255\n";
    bytes.assign(header.begin(), header.end());
    for (const gen::Rgb8& p : pixels) bytes.insert(bytes.end(), {p.r, p.g, p.b});
    WriteFile(dir + name, bytes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 5 && std::strcmp(argv[3], "--preview") == 0)) {
        std::fprintf(stderr, "usage: make_assets GIF_OUT BMP_OUT [--preview DIR]\n");
        return 2;
    }
    try {
        std::vector<std::vector<gen::Rgb8>> frames;
        for (int f = 0; f < gen::kSceneFrames; ++f) {
            frames.push_back(gen::RenderAuroraFrame(f));
            if (argc == 5) WritePreview(argv[4], f, frames.back());
        }
        gen::AnimationLayout layout;
        layout.width = gen::kSceneWidth;
        layout.height = gen::kSceneHeight;
        layout.exactSize = kAnimationBytes;
        WriteFile(argv[1], gen::EncodeAnimation(frames, layout));
        WriteFile(argv[2], gen::MakeNoticeBitmap());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
