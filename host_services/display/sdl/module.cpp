// The text half of the SDL2 backend module (the window is sdl_display.cpp) and the module's
// entry point: faces matched through fontconfig, rendered by SDL2_ttf into coverage masks.
#include <SDL.h>
#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <mutex>
#include <type_traits>

#include "host_services/display/sdl/backend.h"
#include "host_services/display/sdl/x11.h"

namespace hs {
namespace {

// A backend font is the SDL2_ttf font itself, under a name that needs no SDL header.
BackendFont* Handle(TTF_Font* font) { return reinterpret_cast<BackendFont*>(font); }
TTF_Font* Ttf(BackendFont* font) { return reinterpret_cast<TTF_Font*>(font); }

// SDL2_ttf keeps one FreeType library for the process, with a count of its users that is not
// atomic, and FreeType lets faces be opened and closed in it from one thread at a time; the
// faces themselves render on any thread, one each. Fonts are opened on the renderer's worker
// and closed on the UI thread, so those steps take this lock. A worker may still be at work
// while the process exits: the lock must have no destructor that could run before it is done.
static_assert(std::is_trivially_destructible_v<std::mutex>);
std::mutex& TtfLibraryLock() {
    static std::mutex lock;
    return lock;
}

TextRenderer::Match MatchFont(const FontSpec& font) {
    TextRenderer::Match found;
    if (!FcInit()) return found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(font.name.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    // Both substitutions must come before FcFontMatch, which expects a pattern with the configured
    // aliases and the defaults filled in.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // This finds the nearest font, not necessarily the family asked for, so the weight and slant
    // are read back from the match below.
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match) return found;
    FcChar8* file = nullptr;
    // The file name belongs to match, so it is taken before match is destroyed.
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        found.file = reinterpret_cast<const char*>(file);
    // These values stand when the match does not state a weight or slant.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(match, FC_SLANT, 0, &slant);
    // Weights heavier than bold count as bold, and oblique counts as italic along with true
    // italic.
    found.bold = weight >= FC_WEIGHT_BOLD;
    found.italic = slant != FC_SLANT_ROMAN;
    FcPatternDestroy(match);
    return found;
}

// Every open font holds the library open (TTF_Init counts), so it outlives the last font
// whoever closes that.
BackendFont* OpenFont(const std::string& file, int pixelSize, bool bold, bool italic, bool underline) {
    TTF_Font* font = nullptr;
    {
        std::lock_guard lock(TtfLibraryLock());
        if (TTF_Init() != 0) return nullptr;
        font = TTF_OpenFont(file.c_str(), pixelSize);
        if (!font) TTF_Quit();
    }
    if (!font) return nullptr;
    int style = TTF_STYLE_NORMAL;
    if (bold) style |= TTF_STYLE_BOLD;
    if (italic) style |= TTF_STYLE_ITALIC;
    if (underline) style |= TTF_STYLE_UNDERLINE;
    TTF_SetFontStyle(font, style);
    return Handle(font);
}

void CloseFont(BackendFont* font) {
    if (!font) return;
    std::lock_guard lock(TtfLibraryLock());
    TTF_CloseFont(Ttf(font));
    TTF_Quit();
}

TextBitmap RenderText(BackendFont* font, const std::string& utf8) {
    TextBitmap bitmap;
    if (!font || utf8.empty()) return bitmap;
    // White at full opacity leaves the glyphs' coverage in the alpha channel, the only channel
    // read below.
    SDL_Surface* rendered = TTF_RenderUTF8_Blended(Ttf(font), utf8.c_str(), SDL_Color{255, 255, 255, 255});
    if (!rendered) return bitmap;
    // The conversion fixes the layout, with alpha in the top 8 bits of each pixel. The first
    // surface is freed before the result is tested, so a failed conversion does not leak it.
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(rendered);
    if (!argb) return bitmap;
    bitmap.width = argb->w;
    bitmap.height = argb->h;
    bitmap.coverage.resize(static_cast<std::size_t>(argb->w) * static_cast<std::size_t>(argb->h));
    for (int y = 0; y < argb->h; ++y) {
        // The pitch is in bytes and may exceed four times the width, so rows are stepped in bytes.
        // The mask has no such padding: at width 10, pixel x 3 of row 2 goes to index 23, and a
        // pixel of 0x80FFFFFF stores 128.
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(argb->pixels) +
                                                                 static_cast<std::ptrdiff_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x)
            bitmap.coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(argb->w) +
                            static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(row[x] >> 24);
    }
    SDL_FreeSurface(argb);
    return bitmap;
}

std::unique_ptr<ModuleDisplay> CreateDisplay(const SdlDisplayOptions& options, CoverPlanAcross plan,
                                             ModuleFault& fault) noexcept {
    return CatchFault(fault, [&] {
        SdlDisplayOptions own = options;
        own.planCover = PlanFrom(plan);
        return GuardDisplay(CreateSdlDisplay(own));
    });
}

constexpr SdlBackend kBackend{CreateDisplay,
                              GuardedEntry<MatchFont>::Call,
                              GuardedEntry<OpenFont>::Call,
                              GuardedEntry<CloseFont>::Call,
                              GuardedEntry<RenderText>::Call,
                              GuardedEntry<IsXWindow>::Call,
                              GuardedEntry<PrepareSdlVideo>::Call};

}  // namespace
}  // namespace hs

// C linkage keeps the name exactly as LoadModule passes it to dlsym, and default visibility keeps
// it exported when the module is built with hidden symbols.
extern "C" __attribute__((visibility("default"))) const hs::SdlBackend* anigif_sdl_backend() { return &hs::kBackend; }
