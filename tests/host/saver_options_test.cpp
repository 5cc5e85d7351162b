// The saver's one list of settings: what each takes as text, how it writes back, and that
// its defaults are the settings' own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "host/saver_options.h"

namespace {

using saver::ParseSetting;
using saver::SaverSetting;

struct TextRow {
    const char* option;
    std::vector<std::pair<std::string, std::int64_t>> good;  // text, stored value
    std::vector<std::string> bad;
};

const TextRow kTextRows[] = {
    {"--fit",
     {{"fit", 0}, {"fill", 1}, {"stretch", 2}, {"center", 3}, {"tile", 4}, {"shrink", 5}},
     {"", "Fill", "centre", "fit ", "2"}},
    {"--transition", {{"fade", 0}, {"none", 1}}, {"FADE", "off", ""}},
    {"--clock", {{"on", 1}, {"off", 0}}, {"1", "true", "On", ""}},
    {"--transition-time",
     {{"0.1", 100}, {"1", 1000}, {"2.25", 2250}, {"10", 10000}, {"10.000", 10000}, {"0.125", 125}, {"07.5", 7500}},
     {"0.09", "10.001", "0", "-1", ".5", "1.", "1.2345", "1e1", "0x1", "1,5", ""}},
    {"--speed", {{"25", 25}, {"0400", 400}}, {"24", "401", "1e2", "0x64", ""}},
    {"--change-after", {{"0", 0}, {"86400", 86400}}, {"86401", "-1", "1.5"}},
    {"--backcolor", {{"0x0", 0}, {"0XFFFFFF", 0xFFFFFF}, {"0x00336699", 0x336699}}, {"0x1000000", "255", "0x", "0x-1", "red"}},
    {"--monitors", {{"each", 0}, {"span", 1}, {"primary", 2}}, {"all", "Span"}},
    {"--order", {{"shuffle", 0}, {"name", 1}}, {"random"}},
    {"--frame-memory", {{"0", 0}, {"65536", 65536}}, {"65537", "-1"}},
};

TEST(SaverSettingText, EachSettingTakesItsOwnTextsAndNoOther) {
    for (const TextRow& row : kTextRows) {
        const saver::SettingDefinition& setting = SaverSetting(row.option);
        for (const auto& [text, value] : row.good) {
            EXPECT_EQ(ParseSetting(setting, text), value) << row.option << " " << text;
            // Written back, it reads as the same value.
            EXPECT_EQ(ParseSetting(setting, saver::SettingText(setting, value)), value) << row.option << " " << text;
        }
        for (const std::string& text : row.bad) EXPECT_EQ(ParseSetting(setting, text), std::nullopt) << row.option << " " << text;
    }
}

TEST(SaverSettingText, RangesAreSaidAsTheyAreTaken) {
    EXPECT_EQ(saver::SettingRange(SaverSetting("--fit")), "fit, fill, stretch, center, tile or shrink");
    EXPECT_EQ(saver::SettingPlaceholder(SaverSetting("--fit")), "fit|fill|stretch|center|tile|shrink");
    EXPECT_EQ(saver::SettingRange(SaverSetting("--transition-time")), "0.1 to 10 seconds");
    EXPECT_EQ(saver::SettingRange(SaverSetting("--speed")), "25 to 400 percent");
    EXPECT_EQ(saver::SettingRange(SaverSetting("--clock")), "on or off");
    EXPECT_EQ(saver::SettingText(SaverSetting("--backcolor"), 0x000102), "0x000102");
}

// Every setting read from the defaults is its own fallback, so a value missing from the
// registry reads as what the command line leaves unsaid.
TEST(SaverSettingDefinitions, FallbacksAreTheDefaultsAndNamesAreUnique) {
    const saver::SaverSettings defaults;
    std::set<std::string> options, stored;
    for (const saver::SettingDefinition& setting : saver::SaverSettingDefinitions()) {
        SCOPED_TRACE(setting.option);
        EXPECT_EQ(setting.get(defaults), setting.fallback);
        EXPECT_TRUE(saver::InRange(setting, setting.fallback));
        EXPECT_TRUE(options.insert(setting.option).second);
        if (*setting.stored) {
            EXPECT_TRUE(stored.insert(setting.stored).second);
        }
        if (setting.form == saver::SettingForm::Choice) {
            EXPECT_EQ(static_cast<std::size_t>(setting.most - setting.least + 1), setting.choices.size());
        }
        // Each value of the range, set and read again, is the same.
        saver::SaverSettings changed;
        setting.set(changed, setting.most);
        EXPECT_EQ(setting.get(changed), setting.most);
    }
    EXPECT_EQ(stored.count("Stretch"), 0u) << "the older value keeps its own meaning";
    EXPECT_THROW(SaverSetting("--stretch"), std::out_of_range);
}

TEST(SaverSettingDefinitions, OutOfRangeNamesTheFirstSettingThatIs) {
    saver::SaverSettings settings;
    EXPECT_EQ(saver::WhyOutOfRange(settings), "");
    settings.gif.transitionMs = 50;
    EXPECT_EQ(saver::WhyOutOfRange(settings), "Fade time takes 0.1 to 10 seconds.");
    settings.gif.speedPercent = 401;
    EXPECT_EQ(saver::WhyOutOfRange(settings), "Speed takes 25 to 400 percent.");
}

}  // namespace

namespace {

// xscreensaver's settings offer what the command line takes, from the same list: every
// choice other than the default sets its word, and the clock, on by default, unsets to off.
TEST(XScreenSaverDescription, OffersEveryStoredSettingOfAWindow) {
    const std::string xml = saver::XScreenSaverDescription();
    for (const saver::SettingDefinition& setting : saver::SaverSettingDefinitions()) {
        SCOPED_TRACE(setting.option);
        const bool offered = xml.find(std::string("id=\"") + (setting.option + 2) + "\"") != std::string::npos;
        EXPECT_EQ(offered, *setting.stored && setting.perWindow);
    }
    for (const char* arg : {"arg-set=\"--fit tile\"", "arg-set=\"--transition none\"", "arg-unset=\"--clock off\"",
                            "arg=\"--transition-time %\"", "low=\"0.1\" high=\"10\" default=\"1\"", "arg-set=\"--recursive\""})
        EXPECT_NE(xml.find(arg), std::string::npos) << arg;
    EXPECT_EQ(xml.find("arg-set=\"--fit fit\""), std::string::npos) << "the default needs no argument";
}

}  // namespace
