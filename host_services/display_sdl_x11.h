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

// The owner of a window we were given may destroy it at any moment (a saver daemon does
// so right after it sends us TERM); what we still ask of it then fails, which is no
// reason to end the program with an error. Call before SDL opens the display: SDL puts
// back the handler it found when it closes its connections, and errors still in flight
// reach that one.
void IgnoreXErrorsAbout(std::uint64_t window);

}  // namespace hs
