// The saver's own windows when Windows says the monitors changed (WM_DISPLAYCHANGE): the
// display lists them again, asks its plan again and covers them as it now says. Wine reports
// the monitors its X server had when the prefix was made, so the change itself is stood in
// for by a plan that answers otherwise the next time it is asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "host_services/display/win32/win32_display.h"

// After the engine's headers, whose names the Windows headers' macros would take over.
#include <windows.h>

namespace {

using hs::InputEvent;
using hs::MonitorRect;
using hs::SaverCover;

// The saver's black windows: their rectangles, and their handles.
struct BlackWindows {
    std::vector<MonitorRect> areas;
    std::vector<HWND> handles;
};

BOOL CALLBACK CollectBlack(HWND window, LPARAM list) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (std::wstring(name) == L"AnigifBlack" && IsWindowVisible(window)) {
        RECT r{};
        GetWindowRect(window, &r);
        auto& found = *reinterpret_cast<BlackWindows*>(list);
        found.areas.push_back(MonitorRect{r.left, r.top, r.right - r.left, r.bottom - r.top});
        found.handles.push_back(window);
    }
    return TRUE;
}

BlackWindows FindBlackWindows() {
    BlackWindows found;
    EnumWindows(&CollectBlack, reinterpret_cast<LPARAM>(&found));
    std::vector<std::size_t> order(found.areas.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return found.areas[a].y < found.areas[b].y; });
    BlackWindows sorted;
    for (std::size_t i : order) {
        sorted.areas.push_back(found.areas[i]);
        sorted.handles.push_back(found.handles[i]);
    }
    return sorted;
}

int MonitorsChangedEvents(hs::Display& display) {
    int changes = 0;
    InputEvent event;
    while (display.PollInput(event)) changes += event.kind == InputEvent::Kind::MonitorsChanged;
    return changes;
}

TEST(Win32Monitors, ADisplayChangeCoversTheMonitorsAgainAsThePlanNowSays) {
    const MonitorRect form{0, 0, 400, 300, true};
    const MonitorRect upper{400, 0, 200, 150}, lower{400, 150, 200, 150};
    const std::vector<SaverCover> answers = {{{0, 0, 320, 240, true}, {upper}},
                                             {form, {upper, lower}},
                                             {form, {lower}}};
    std::vector<std::vector<MonitorRect>> asked;
    hs::Win32DisplayOptions options;
    options.planCover = [&](const std::vector<MonitorRect>& monitors) {
        asked.push_back(monitors);
        return answers[std::min(asked.size(), answers.size()) - 1];
    };
    const std::unique_ptr<hs::Display> display = hs::CreateWin32Display(options);
    const HWND window = reinterpret_cast<HWND>(hs::Win32WindowHandle(*display));
    auto displayChange = [&] {
        SendMessageW(window, WM_DISPLAYCHANGE, 32, MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)));
        return MonitorsChangedEvents(*display);
    };
    MonitorsChangedEvents(*display);
    ASSERT_EQ(display->WidthPx(), 320);
    const HWND upperWindow = FindBlackWindows().handles.at(0);

    EXPECT_EQ(displayChange(), 1);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[1].empty());
    EXPECT_EQ(asked[1], asked[0]) << "the monitors as Windows lists them, read again";
    EXPECT_EQ(display->WidthPx(), 400);
    EXPECT_EQ(display->HeightPx(), 300);
    EXPECT_EQ(FindBlackWindows().areas, (std::vector<MonitorRect>{upper, lower}));
    EXPECT_EQ(FindBlackWindows().handles.at(0), upperWindow) << "the black window whose monitor stays is kept";
    const HWND lowerWindow = FindBlackWindows().handles.at(1);

    EXPECT_EQ(displayChange(), 1);
    EXPECT_EQ(FindBlackWindows().areas, std::vector<MonitorRect>{lower});
    EXPECT_EQ(FindBlackWindows().handles.at(0), lowerWindow);

    // Nothing changed: the plan is asked, and nothing moves or is told.
    EXPECT_EQ(displayChange(), 0);
    EXPECT_EQ(asked.size(), 4u);
    EXPECT_EQ(display->WidthPx(), 400);
    EXPECT_EQ(FindBlackWindows().areas, std::vector<MonitorRect>{lower});
}

// Windows' word of the console's monitors going off, dimmed and on again reaches the forms
// as the monitors' power: a dimmed monitor still shows what is drawn. Other power settings
// say nothing of it.
TEST(Win32DisplayPower, TheConsoleDisplayStateBecomesTheMonitorsPower) {
    const std::unique_ptr<hs::Display> display = hs::CreateWin32Display(hs::Win32DisplayOptions{});
    const HWND window = reinterpret_cast<HWND>(hs::Win32WindowHandle(*display));
    const auto powerEvents = [&] {
        std::vector<int> seen;
        InputEvent event;
        while (display->PollInput(event))
            if (event.kind == InputEvent::Kind::DisplayPower) seen.push_back(event.x);
        return seen;
    };
    powerEvents();  // what Windows says of the console when the notice is registered
    const GUID consoleDisplayState{0x6fe69556, 0x704a, 0x47a0, {0x8f, 0x24, 0xc2, 0x8d, 0x93, 0x6f, 0xda, 0x47}};
    const GUID otherSetting{0x02731015, 0x4510, 0x4526, {0x99, 0xe6, 0xe5, 0xa1, 0x7e, 0xbd, 0x1a, 0xea}};
    const auto tell = [&](const GUID& setting, DWORD state) {
        // The setting's data follows the notice's head, as Windows lays it out.
        alignas(POWERBROADCAST_SETTING) unsigned char buffer[sizeof(POWERBROADCAST_SETTING) + sizeof(DWORD)] = {};
        auto* notice = reinterpret_cast<POWERBROADCAST_SETTING*>(buffer);
        notice->PowerSetting = setting;
        notice->DataLength = sizeof(DWORD);
        std::memcpy(buffer + offsetof(POWERBROADCAST_SETTING, Data), &state, sizeof state);
        SendMessageW(window, WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, reinterpret_cast<LPARAM>(notice));
    };
    tell(consoleDisplayState, 0);
    tell(consoleDisplayState, 2);
    tell(otherSetting, 0);
    tell(consoleDisplayState, 1);
    EXPECT_EQ(powerEvents(), (std::vector<int>{0, 1, 1}));
}

}  // namespace
