/*
 * Feeds ParseSaverLaunch a table of argument lists and compares the whole SaverLaunch, mode and
 * number, with the expected one. Preview needs a window number that parses in full, is not zero
 * and fits uintptr_t, or the result falls back to Show with 0. Configure stands without a number,
 * and junk after it reads as 0.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "host/saver_launch.h"

namespace {

using Mode = SaverLaunch::Mode;

TEST(SaverLaunch, ReadsHowWindowsStartsTheSaver) {
    const struct {
        std::vector<std::string> args;
        SaverLaunch expected;
    } cases[] = {
        {{}, {Mode::Show, 0}},
        {{"/s"}, {Mode::Show, 0}},
        {{"/S"}, {Mode::Show, 0}},
        {{"/p", "4242"}, {Mode::Preview, 4242}},
        {{"/P", "4242"}, {Mode::Preview, 4242}},
        {{"/p:4242"}, {Mode::Preview, 4242}},
        {{"/p:18446744073709551615"}, {Mode::Preview, UINTPTR_MAX}},
        {{"/c"}, {Mode::Configure, 0}},
        {{"/C:77"}, {Mode::Configure, 77}},
        {{"/c:junk"}, {Mode::Configure, 0}},
        // Not a preview without a window to draw into: the saver itself.
        {{"/p"}, {Mode::Show, 0}},
        {{"/p", "12x"}, {Mode::Show, 0}},
        {{"/p", "-5"}, {Mode::Show, 0}},
        {{"/p", "0"}, {Mode::Show, 0}},
        {{"/p:"}, {Mode::Show, 0}},
        {{"/p:18446744073709551616"}, {Mode::Show, 0}},
        {{"/pause", "12"}, {Mode::Show, 0}},
        {{"/x"}, {Mode::Show, 0}},
        {{"p", "12"}, {Mode::Show, 0}},
        {{""}, {Mode::Show, 0}},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Brackets tell no arguments, printed as nothing, from one empty argument, printed as [].
        for (const auto& a : c.args) shown += "[" + a + "]";
        EXPECT_EQ(ParseSaverLaunch(c.args), c.expected) << shown;
    }
}

}  // namespace
