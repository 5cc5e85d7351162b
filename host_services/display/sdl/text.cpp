// Label text through the SDL2 backend module: fonts are matched and rendered there, and the
// module is loaded only when the first text is drawn.
#include "host_services/display/text.h"

#include <cmath>

#include "host_services/display/sdl/backend.h"

namespace hs {

int FontPixelSize(const FontSpec& font) {
    int px = static_cast<int>(std::lround(font.size * 96.0 / 72.0));
    return px < 1 ? 1 : px;
}

struct TextRenderer::OpenFont {
    const SdlBackend* backend = nullptr;
    BackendFont* font = nullptr;
    ~OpenFont() {
        if (font) backend->closeFont(font);
    }
};

TextRenderer::TextRenderer() = default;

TextRenderer::~TextRenderer() {
    fonts_.clear();
    if (ttfReady_) LoadSdlBackend()->quitText();
}

TextRenderer::Match TextRenderer::MatchFont(const FontSpec& font) {
    const SdlBackend* backend = LoadSdlBackend();
    return backend ? backend->matchFont(font) : Match{};
}

TextRenderer::OpenFont* TextRenderer::Open(const FontSpec& font) {
    const SdlBackend* backend = LoadSdlBackend();
    if (!ttfReady_) ttfReady_ = backend && backend->initText();
    if (!ttfReady_) return nullptr;
    int px = FontPixelSize(font);
    auto key = std::make_tuple(font.name, px, font.bold, font.italic, font.underline);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();

    auto open = std::make_unique<OpenFont>();
    open->backend = backend;
    Match face = MatchFont(font);
    // Only synthesise what the matched face lacks: emboldening a bold face again would
    // smear the strokes.
    if (!face.file.empty())
        open->font = backend->openFont(face.file, px, font.bold && !face.bold, font.italic && !face.italic,
                                       font.underline);
    OpenFont* raw = open.get();
    fonts_.emplace(key, std::move(open));
    return raw;
}

TextBitmap TextRenderer::Render(const std::string& utf8, const FontSpec& font) {
    if (utf8.empty()) return {};
    OpenFont* open = Open(font);
    if (!open || !open->font) return {};
    return open->backend->renderText(open->font, utf8);
}

}  // namespace hs
