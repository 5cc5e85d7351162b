// The one thing the SDL display asks of X11 directly. Kept apart because X11's headers
// define names (KeyPress, Display) that collide with the engine's own.
#pragma once

#include <cstdint>

struct SDL_Window;

namespace hs {

// Another program's window does not send us its size changes or exposures unless we ask
// for them, and SDL asks only for windows it created. Does nothing off X11.
void FollowForeignWindow(SDL_Window& window);

// SDL leaves full screen before it destroys a window and waits up to 100 ms for a window
// manager to confirm it, the whole 100 ms where none runs. A window already unmapped has
// nothing to leave, so unmapping it first lets the program end at once.
void HideBeforeDestroy(SDL_Window& window);

// Windows can be gone while requests about them are still in flight: the owner of a
// window we were given (0: none) may destroy it at any moment (a saver daemon does so
// right after it sends us TERM), and SDL's wake-up messages can trail our own windows'
// destruction. Such failures leave nothing to draw into, which is no reason to end the
// program with an error. Call before SDL opens the display: SDL puts back the handler it
// found when it closes its connections, and errors still in flight reach that one.
void TolerateGoneWindows(std::uint64_t foreignWindow);

// Whether `id` names a window on the X display. Throws std::runtime_error when no X
// display can be opened.
bool IsXWindow(std::uint64_t id);

}  // namespace hs
