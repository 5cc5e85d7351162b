// The own-GIF saver's settings in the registry: what is written reads back as it was, and
// what is missing or damaged reads as the defaults, so the saver always has something to play.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "host/win32/settings_registry.h"
#include "host_services/values/text.h"

#include <windows.h>

namespace {

// A key of the test's own, so that the saver's real settings are never touched.
class SettingsRegistryTest : public ::testing::Test {
protected:
    const std::string key = std::string(saver::kSettingsKey) + "Test" + std::to_string(GetCurrentProcessId());

    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, hs::WideFromUtf8(key).c_str()); }

    void WriteNumber(const wchar_t* name, DWORD value) {
        HKEY k = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, hs::WideFromUtf8(key).c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                  &k, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(k);
    }
};

TEST_F(SettingsRegistryTest, WhatIsWrittenReadsBack) {
    saver::SaverSettings chosen;
    chosen.path = "C:\\Users\\Zoë\\GIFs\\été.gif";
    chosen.gif.fit = saver::FitMode::Tile;
    chosen.gif.transition = saver::Transition::None;
    chosen.gif.transitionMs = 2500;
    chosen.gif.clock = false;
    chosen.gif.backColor = 0x123456;
    chosen.gif.changeAfterSeconds = 90;
    chosen.gif.speedPercent = 250;
    chosen.folder = {saver::FolderOrder::Name, true};
    for (const saver::MonitorMode mode : {saver::MonitorMode::Each, saver::MonitorMode::Span, saver::MonitorMode::Primary}) {
        SCOPED_TRACE(static_cast<int>(mode));
        chosen.monitors = mode;
        saver::WriteSaverSettings(chosen, key);
        EXPECT_EQ(saver::ReadSaverSettings(key), chosen);
    }
}

TEST_F(SettingsRegistryTest, MissingOrOutOfRangeValuesReadAsTheDefaults) {
    EXPECT_EQ(saver::ReadSaverSettings(key), saver::SaverSettings{});
    EXPECT_EQ(saver::ReadSaverSettings(key).monitors, saver::MonitorMode::Each) << "a picture on every monitor";
    WriteNumber(L"Stretch", 4);  // sizes the control to the GIF: not a saver's choice
    WriteNumber(L"Fit", 6);
    WriteNumber(L"Transition", 2);
    WriteNumber(L"TransitionTime", 99);
    WriteNumber(L"Clock", 2);
    WriteNumber(L"BackColor", 0x1000000);
    WriteNumber(L"ChangeAfter", 86401);
    WriteNumber(L"Monitors", 3);
    WriteNumber(L"Speed", 24);
    WriteNumber(L"Order", 2);
    WriteNumber(L"Subfolders", 2);
    EXPECT_EQ(saver::ReadSaverSettings(key), saver::SaverSettings{});
    WriteNumber(L"Speed", 401);
    WriteNumber(L"TransitionTime", 10001);
    EXPECT_EQ(saver::ReadSaverSettings(key), saver::SaverSettings{});
}

// A key written before the fits had names holds the control's Stretch number: it reads as
// the picture showed then, until a "Fit" is stored, which has the last word.
TEST_F(SettingsRegistryTest, AnOlderStretchValueReadsAsItShowed) {
    const std::pair<DWORD, saver::FitMode> older[] = {{0, saver::FitMode::Center},
                                                      {1, saver::FitMode::Fit},
                                                      {2, saver::FitMode::Stretch},
                                                      {3, saver::FitMode::Shrink}};
    for (const auto& [stretch, fit] : older) {
        SCOPED_TRACE(stretch);
        WriteNumber(L"Stretch", stretch);
        EXPECT_EQ(saver::ReadSaverSettings(key).gif.fit, fit);
    }
    WriteNumber(L"Fit", static_cast<DWORD>(saver::FitMode::Fill));
    EXPECT_EQ(saver::ReadSaverSettings(key).gif.fit, saver::FitMode::Fill);
}

}  // namespace
