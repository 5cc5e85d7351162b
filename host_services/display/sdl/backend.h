// The SDL2 backend (the window, its input, and label text through SDL2_ttf and fontconfig)
// as the rest of the engine reaches it. On Linux it is a module of its own, anigif-sdl.so,
// loaded by the first call that needs it: a program that opens no window and draws no text
// never loads the display stack, which costs more to load than such a program does to run.
// Nothing here names an SDL type; fonts travel as an opaque handle. Every entry point
// catches inside the module and hands back what it caught (module_boundary.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "host_services/display/display.h"
#include "host_services/display/module_boundary.h"
#include "host_services/display/text.h"

namespace hs {

struct BackendFont;  // a font the backend opened, at one size and style

struct SdlBackend {
    // The options' own plan is left empty: the display asks `plan` instead.
    std::unique_ptr<ModuleDisplay> (*createDisplay)(const SdlDisplayOptions& options, CoverPlanAcross plan,
                                                    ModuleFault& fault) noexcept;
    // Text. Any thread may match, open and close; a font renders on one thread at a time.
    TextRenderer::Match (*matchFont)(const FontSpec& font, ModuleFault& fault) noexcept;
    // Styles the face lacks are synthesised; nullptr when the file does not open.
    BackendFont* (*openFont)(const std::string& file, int pixelSize, bool bold, bool italic, bool underline,
                             ModuleFault& fault) noexcept;
    void (*closeFont)(BackendFont* font, ModuleFault& fault) noexcept;
    TextBitmap (*renderText)(BackendFont* font, const std::string& utf8, ModuleFault& fault) noexcept;
    // Whether `id` names a window of the X display; a runtime_error fault without one.
    bool (*isWindow)(std::uint64_t id, ModuleFault& fault) noexcept;
    // Connects to the display ahead of the first window, on any thread, while the program has
    // other work to do; that window's display takes the connection over. A connection that
    // fails here is tried again, and its failure reported, when the window is made.
    void (*prepareVideo)(ModuleFault& fault) noexcept;
};

// The module's side of prepareVideo (sdl_display.cpp).
void PrepareSdlVideo();

// The backend, loaded on the first call; nullptr, with the reason in `why`, when it cannot be.
const SdlBackend* LoadSdlBackend(std::string* why = nullptr);

}  // namespace hs

// The module's one exported symbol.
extern "C" const hs::SdlBackend* anigif_sdl_backend();
