// The engine's message box.
#pragma once

#include <functional>
#include <string>

namespace hs {

constexpr int vbCritical = 16;
constexpr int vbOK = 1;  // MsgBox's result: the only button the engine's boxes here offer

// Shows a message box through the test hook if set, else the display backend if set, else
// prints "title: prompt" to stderr. Returns vbOK.
int MsgBox(const std::string& prompt, int buttons, const std::string& title);
// For tests: see every message box instead of showing it (nullptr restores).
void SetMsgBoxHook(std::function<void(const std::string& prompt, int buttons, const std::string& title)> hook);
// For the display backend: how message boxes are shown (nullptr: stderr).
void SetMsgBoxBackend(std::function<void(const std::string& prompt, int buttons, const std::string& title)> backend);
}  // namespace hs
