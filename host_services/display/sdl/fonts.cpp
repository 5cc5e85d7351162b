// The installed fonts through the SDL2 backend module: matched by fontconfig and opened and
// rendered by SDL2_ttf there. The module is loaded by the first face opened, on the
// renderer's worker thread, where fontconfig's first scan of the fonts costs nobody a frame.
#include <memory>

#include "host_services/display/sdl/backend.h"
#include "host_services/display/text.h"

namespace hs {
namespace {

class SdlFace final : public FontFace {
public:
    SdlFace(const SdlBackend& backend, BackendFont* font) : font_(font, Closer{&backend}) {}
    TextBitmap Render(const std::string& utf8) override { return CallModule(font_.get_deleter().backend->renderText, font_.get(), utf8); }

private:
    struct Closer {
        const SdlBackend* backend;
        void operator()(BackendFont* font) const { CallModule(backend->closeFont, font); }
    };
    std::unique_ptr<BackendFont, Closer> font_;
};

class InstalledFonts final : public FontSource {
public:
    std::unique_ptr<FontFace> Open(const FontSpec& font) override {
        const SdlBackend* backend = LoadSdlBackend();
        if (!backend) return nullptr;
        const TextRenderer::Match face = CallModule(backend->matchFont, font);
        if (face.file.empty()) return nullptr;
        // Only synthesise what the matched face lacks: emboldening a bold face again would
        // smear the strokes.
        BackendFont* opened = CallModule(backend->openFont, face.file, FontPixelSize(font), font.bold && !face.bold,
                                                 font.italic && !face.italic, font.underline);
        if (!opened) return nullptr;
        return std::make_unique<SdlFace>(*backend, opened);
    }
};

}  // namespace

std::shared_ptr<FontSource> SystemFonts() { return std::make_shared<InstalledFonts>(); }

TextRenderer::Match TextRenderer::MatchFont(const FontSpec& font) {
    const SdlBackend* backend = LoadSdlBackend();
    return backend ? CallModule(backend->matchFont, font) : Match{};
}

}  // namespace hs
