// The one thing the SDL display asks of X11 directly. Kept apart because X11's headers
// define names (KeyPress, Display) that collide with the engine's own.
#pragma once

struct SDL_Window;

namespace hs {

// Another program's window does not send us its size changes or exposures unless we ask
// for them, and SDL asks only for windows it created. Does nothing off X11.
void FollowForeignWindow(SDL_Window& window);

}  // namespace hs
