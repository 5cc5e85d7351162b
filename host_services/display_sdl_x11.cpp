#include "host_services/display_sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace hs {

void FollowForeignWindow(SDL_Window& window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(&window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) return;
    // Our own selection on that window; the owner's and other clients' stay as they are.
    XSelectInput(info.info.x11.display, info.info.x11.window,
                 attributes.your_event_mask | StructureNotifyMask | ExposureMask);
}

}  // namespace hs
