// The engine's message box.
#pragma once

#include <functional>
#include <string>

namespace hs {

constexpr int vbCritical = 16;

// Shows a message box through the active display backend (stderr when headless).
int MsgBox(const std::string& prompt, int buttons, const std::string& title);
// For tests: see every message box instead of showing it (nullptr restores).
void SetMsgBoxHook(std::function<void(const std::string& prompt, int buttons, const std::string& title)> hook);

}  // namespace hs
