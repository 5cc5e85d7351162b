// Keys from a Wayland keyboard as the engine's KeyDown and KeyPress report them: the same
// codes the SDL2 backend gives for the same keys, so a form reacts alike on X and Wayland.
#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <cstdint>

#include "host_services/display/display.h"
#include "host_services/display/wayland/keys.h"

namespace {

struct KeyCase {
    std::uint32_t keysym;
    int keyCode;
};

TEST(WaylandKeys, KeySymbolsGiveTheEngineKeyCodes) {
    const KeyCase cases[] = {
        {XKB_KEY_a, hs::vbKeyA},          {XKB_KEY_z, hs::vbKeyA + 25},      {XKB_KEY_Q, hs::vbKeyA + 16},
        {XKB_KEY_0, hs::vbKey0},          {XKB_KEY_9, hs::vbKey0 + 9},       {XKB_KEY_F1, hs::vbKeyF1},
        {XKB_KEY_F12, hs::vbKeyF1 + 11},  {XKB_KEY_KP_0, hs::vbKeyNumpad0},  {XKB_KEY_KP_9, hs::vbKeyNumpad0 + 9},
        {XKB_KEY_Shift_R, hs::vbKeyShift}, {XKB_KEY_Control_L, hs::vbKeyControl}, {XKB_KEY_Alt_L, hs::vbKeyMenu},
        {XKB_KEY_Escape, hs::vbKeyEscape}, {XKB_KEY_Return, hs::vbKeyReturn}, {XKB_KEY_KP_Enter, hs::vbKeyReturn},
        {XKB_KEY_space, hs::vbKeySpace},  {XKB_KEY_Prior, hs::vbKeyPageUp},  {XKB_KEY_Down, hs::vbKeyDown},
        {XKB_KEY_Delete, hs::vbKeyDelete}, {XKB_KEY_Super_L, 91},            {XKB_KEY_slash, 191},
        {XKB_KEY_apostrophe, 222},
        // Keys without a code of their own still end a saver waiting for any key.
        {XKB_KEY_XF86AudioPlay, 255},     {XKB_KEY_NoSymbol, 255},
    };
    for (const KeyCase& c : cases)
        EXPECT_EQ(hs::KeyCodeOfKeysym(c.keysym), c.keyCode) << "keysym 0x" << std::hex << c.keysym;
}

TEST(WaylandKeys, CharacterCodesAreLatin1OrQuestionMark) {
    EXPECT_EQ(hs::CharCodeOf(0), 0);
    EXPECT_EQ(hs::CharCodeOf('a'), 'a');
    EXPECT_EQ(hs::CharCodeOf(27), 27);      // Escape types its control character
    EXPECT_EQ(hs::CharCodeOf(0xE9), 0xE9);  // e acute is in Latin-1
    EXPECT_EQ(hs::CharCodeOf(0x20AC), '?'); // the euro sign is not
}

}  // namespace
