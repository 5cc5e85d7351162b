// Keys as the engine reports them, from the key symbols a Wayland keyboard's keymap gives.
#pragma once

#include <cstdint>

namespace hs {

// The engine's key code (vbKey*) for the symbol on a key's first level, which names the
// key whatever the modifiers held (Shift+1 is still the 1 key). Every key yields some
// code, so "any key" logic never misses one.
int KeyCodeOfKeysym(std::uint32_t keysym);

// The character code a key press reports: Unicode code points above 255 become '?', as on
// X; 0 for keys that type nothing.
int CharCodeOf(std::uint32_t codePoint);

}  // namespace hs
