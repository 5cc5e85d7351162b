/*
 * Turns a UTF-8 string into a bitmap of 8-bit coverage values. Render gets its font from Open,
 * which looks in the fonts_ cache first and on a miss has MatchFont ask fontconfig for a file that
 * SDL_ttf then loads. Opened fonts stay cached until the renderer is destroyed. A font or
 * rendering failure yields an empty bitmap instead of an exception.
 */
#include "host_services/display_text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <cmath>

namespace hs {

int FontPixelSize(const FontSpec& font) {
    // Points become pixels at 96 per inch: 8.25 pt gives 11, and 0.3 pt rounds to 0, which is
    // raised to 1.
    int px = static_cast<int>(std::lround(font.size * 96.0 / 72.0));
    return px < 1 ? 1 : px;
}

struct TextRenderer::OpenFont {
    TTF_Font* font = nullptr;
    ~OpenFont() {
        if (font) TTF_CloseFont(font);
    }
};

TextRenderer::TextRenderer() { ttfReady_ = TTF_Init() == 0; }

TextRenderer::~TextRenderer() {
    // The fonts must be closed while SDL_ttf is still running, so the cache is emptied before
    // TTF_Quit.
    fonts_.clear();
    if (ttfReady_) TTF_Quit();
}

TextRenderer::Match TextRenderer::MatchFont(const FontSpec& font) {
    Match found;
    if (!FcInit()) return found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must run before FcFontMatch, which then returns the nearest face,
    // possibly of another family.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return found;
    FcChar8* file = nullptr;
    // The string belongs to the match pattern, so it is copied before that pattern is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        found.file = reinterpret_cast<const char*>(file);
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // Faces heavier than bold count as bold, and oblique ones as italic.
    found.bold = weight >= FC_WEIGHT_BOLD;
    found.italic = slant != FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    return found;
}

TextRenderer::OpenFont* TextRenderer::Open(const FontSpec& font) {
    if (!ttfReady_) return nullptr;
    int px = FontPixelSize(font);
    // Keyed by pixel size, so 12 pt and 12.1 pt share one 16-pixel font. The style flags belong in
    // the key because the style is set on the TTF_Font itself.
    auto key = std::make_tuple(font.name, px, font.bold, font.italic, font.underline);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second.get();

    auto open = std::make_unique<OpenFont>();
    Match face = MatchFont(font);
    if (!face.file.empty()) open->font = TTF_OpenFont(face.file.c_str(), px);
    if (open->font) {
        // Only synthesise what the matched face lacks: emboldening a bold face again
        // would smear the strokes.
        int style = TTF_STYLE_NORMAL;
        if (font.bold && !face.bold) style |= TTF_STYLE_BOLD;
        if (font.italic && !face.italic) style |= TTF_STYLE_ITALIC;
        if (font.underline) style |= TTF_STYLE_UNDERLINE;
        TTF_SetFontStyle(open->font, style);
    }
    OpenFont* raw = open.get();
    // A font that failed to load is cached too, with a null handle, so the search is not repeated
    // for each string.
    fonts_.emplace(key, std::move(open));
    return raw;
}

TextBitmap TextRenderer::Render(const std::string& utf8, const FontSpec& font) {
    TextBitmap bitmap;
    if (utf8.empty()) return bitmap;
    OpenFont* open = Open(font);
    if (!open || !open->font) return bitmap;
    // Blended rendering puts the smoothed glyph shape in the alpha channel; the white itself is
    // discarded below.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(open->font, utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return bitmap;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!argb) return bitmap;
    bitmap.width = argb->w;
    bitmap.height = argb->h;
    bitmap.coverage.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
    for (int y = 0; y < argb->h; ++y) {
        // The pitch is in bytes and may exceed four per pixel, whereas coverage is packed at
        // exactly the width. The shift keeps alpha: 0x80FFFFFF becomes 128.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            bitmap.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(argb->w) +
                            static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(row[x] >> 24);
    }
    SDL_FreeSurface(argb);
    return bitmap;
}

}  // namespace hs
