/*
 * Translates xkb key symbols into the engine's key codes, and Unicode code points into the
 * character codes reported with them. Key lookup tries the consecutive runs by arithmetic first,
 * then scans a table, then falls back to one shared code. Nothing here keeps state, and the two
 * functions do not depend on each other.
 */
#include "host_services/display/wayland/keys.h"

#include <xkbcommon/xkbcommon-keysyms.h>

#include <utility>

#include "host_services/display/display.h"

namespace hs {
namespace {

// Keys outside the letter, digit and function-key runs; the punctuation codes are those of
// a US keyboard's keys, as the SDL2 backend reports them.
constexpr std::pair<std::uint32_t, int> kNamedKeys[] = {
    {XKB_KEY_Shift_L, vbKeyShift},     {XKB_KEY_Shift_R, vbKeyShift},      {XKB_KEY_Control_L, vbKeyControl},
    {XKB_KEY_Control_R, vbKeyControl}, {XKB_KEY_Alt_L, vbKeyMenu},         {XKB_KEY_Alt_R, vbKeyMenu},
    {XKB_KEY_ISO_Level3_Shift, vbKeyMenu}, {XKB_KEY_Meta_L, vbKeyMenu},    {XKB_KEY_Meta_R, vbKeyMenu},
    {XKB_KEY_Super_L, 91},             {XKB_KEY_Super_R, 92},              {XKB_KEY_BackSpace, vbKeyBack},
    {XKB_KEY_Tab, vbKeyTab},           {XKB_KEY_ISO_Left_Tab, vbKeyTab},   {XKB_KEY_Return, vbKeyReturn},
    {XKB_KEY_KP_Enter, vbKeyReturn},   {XKB_KEY_Pause, vbKeyPause},        {XKB_KEY_Caps_Lock, vbKeyCapital},
    {XKB_KEY_Escape, vbKeyEscape},     {XKB_KEY_space, vbKeySpace},        {XKB_KEY_Prior, vbKeyPageUp},
    {XKB_KEY_Next, vbKeyPageDown},     {XKB_KEY_End, vbKeyEnd},            {XKB_KEY_Home, vbKeyHome},
    {XKB_KEY_Left, vbKeyLeft},         {XKB_KEY_Up, vbKeyUp},              {XKB_KEY_Right, vbKeyRight},
    {XKB_KEY_Down, vbKeyDown},         {XKB_KEY_Insert, vbKeyInsert},      {XKB_KEY_Delete, vbKeyDelete},
    {XKB_KEY_semicolon, 186},          {XKB_KEY_equal, 187},               {XKB_KEY_comma, 188},
    {XKB_KEY_minus, 189},              {XKB_KEY_period, 190},              {XKB_KEY_slash, 191},
    {XKB_KEY_grave, 192},              {XKB_KEY_bracketleft, 219},         {XKB_KEY_backslash, 220},
    {XKB_KEY_bracketright, 221},       {XKB_KEY_apostrophe, 222},
};

// Shared by every symbol outside the runs and the table, such as a media key's, so those keys
// cannot be told apart by code.
constexpr int kUnnamedKey = 255;

}  // namespace

int KeyCodeOfKeysym(std::uint32_t keysym) {
    auto in = [keysym](std::uint32_t first, std::uint32_t last) { return keysym >= first && keysym <= last; };
    // An offset into the run is added to the engine's first code, which needs both sides to be
    // consecutive. Lower and upper case meet here: c and C are both 2 past their start and give
    // vbKeyA + 2.
    if (in(XKB_KEY_a, XKB_KEY_z)) return vbKeyA + static_cast<int>(keysym - XKB_KEY_a);
    if (in(XKB_KEY_A, XKB_KEY_Z)) return vbKeyA + static_cast<int>(keysym - XKB_KEY_A);
    if (in(XKB_KEY_0, XKB_KEY_9)) return vbKey0 + static_cast<int>(keysym - XKB_KEY_0);
    if (in(XKB_KEY_F1, XKB_KEY_F24)) return vbKeyF1 + static_cast<int>(keysym - XKB_KEY_F1);
    // Keypad digits keep codes of their own, counted from vbKeyNumpad0 and not from vbKey0.
    if (in(XKB_KEY_KP_0, XKB_KEY_KP_9)) return vbKeyNumpad0 + static_cast<int>(keysym - XKB_KEY_KP_0);
    for (const auto& [named, code] : kNamedKeys)
        if (named == keysym) return code;
    return kUnnamedKey;
}

int CharCodeOf(std::uint32_t codePoint) {
    if (codePoint == 0) return 0;
    // Code points up to 255 pass unchanged: é (U+00E9) gives 233, while € (U+20AC) gives '?'.
    return codePoint < 256 ? static_cast<int>(codePoint) : '?';
}

}  // namespace hs
