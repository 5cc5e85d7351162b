// make_design GIF_IN DESIGN_OUT
// Saves the saver's animated GIF control as the form's designer would: a control placed
// at the animation's own size on a design surface, given the GIF through its design-time
// AnimatedGIF assignment and set to build every frame at load, then written through the
// container's save. The result is the container's design data for that control: the
// 32-bit length, then the property bag.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "control/ucAniGIF.h"
#include "host_services/control_host.h"
#include "platform/picture.h"

namespace {

constexpr int kDesignWidthPx = 480;
constexpr int kDesignHeightPx = 270;

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint8_t> DesignControl(const std::vector<std::uint8_t>& gif) {
    plat::PicturePtr picture = plat::LoadPicture(gif);
    if (!picture) throw std::runtime_error("the animation is not a picture");
    ucAniGIF control;
    hs::ControlHost designer(control, kDesignWidthPx, kDesignHeightPx, /*userMode=*/false);
    designer.Create();
    control.DelayAnimation(0);
    control.AnimatedGIF(picture);
    if (control.FrameCount() == 0) throw std::runtime_error("the control could not load the animation");
    const std::vector<std::uint8_t> design = designer.WriteDesign().DesignData();
    designer.Destroy();
    return design;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_design GIF_IN DESIGN_OUT\n");
        return 2;
    }
    try {
        WriteFile(argv[2], DesignControl(ReadFile(argv[1])));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_design: %s\n", e.what());
        return 1;
    }
    return 0;
}
