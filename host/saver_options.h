// Every setting of the saver that plays the user's pictures, defined once: its option on the
// command line, its value in the Windows registry, its range, its default, the words it takes
// and what the settings dialog and the xscreensaver description call it. The tool's options,
// the registry reader and writer, the dialog, the Windows saver's start and the xscreensaver
// description all read this list, so a setting is added here and nowhere else. The path is
// not one of them: each of those takes it in its own way (an argument, a text field).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/saver_settings.h"

namespace saver {

enum class SettingForm {
    Number,   // a whole number, stored as it is
    Seconds,  // seconds written with up to three decimals ("0.5"), stored in milliseconds
    Colour,   // 0xBBGGRR, written in hexadecimal
    Choice,   // one of its words, stored as the word's place in the list
    Switch,   // "on" or "off", stored as 1 or 0
    Flag,     // given or not, no value, stored as 1 or 0
};

struct SettingChoice {
    const char* word;   // on the command line
    const char* label;  // in the dialog's list and the xscreensaver description
};

struct SettingDefinition {
    const char* option;     // "--fit"
    const char* stored;     // its registry value, "Fit"; empty: the command line's alone
    SettingForm form;
    std::int64_t least, most, fallback;  // in stored units (milliseconds for Seconds)
    std::span<const SettingChoice> choices;
    const char* placeholder;  // in the usage: "--fit MODE"
    const char* unit;         // after the range: "seconds"
    const char* label;        // what the dialog and the xscreensaver description call it
    std::int64_t (*get)(const SaverSettings&);
    void (*set)(SaverSettings&, std::int64_t);
    // False for a setting about the whole desktop: xscreensaver gives each monitor a window.
    bool perWindow = true;
};

// In the order the usage and the dialog list them.
std::span<const SettingDefinition> SaverSettingDefinitions();
// The setting of that option ("--speed"); throws std::out_of_range for none.
const SettingDefinition& SaverSetting(std::string_view option);

// The value `text` stands for, when it is one the setting takes.
std::optional<std::int64_t> ParseSetting(const SettingDefinition& setting, std::string_view text);
// `value` as the command line writes it ("0.5", "fill", "0x102030", "on").
std::string SettingText(const SettingDefinition& setting, std::int64_t value);
// What the setting takes, for messages and labels: "25 to 400 percent", "fade or none".
std::string SettingRange(const SettingDefinition& setting);
// The words of a choice or a switch as the usage writes them: "fade|none".
std::string SettingWords(const SettingDefinition& setting);
// What the usage writes after the option: the words of a choice or a switch, else its
// placeholder ("SECONDS"); nothing for a flag.
std::string SettingPlaceholder(const SettingDefinition& setting);
bool InRange(const SettingDefinition& setting, std::int64_t value);
// Empty when every setting lies in its range; otherwise what is wrong, for the user.
std::string WhyOutOfRange(const SaverSettings& settings);

// The xscreensaver description of `anigif saver`: a widget for each stored setting that
// applies to one window, as xscreensaver's settings show them.
std::string XScreenSaverDescription();

// The saver's option of old, the control's Stretch number, kept for scripts: it reads as the
// fitting mode of that number (FitFromStretch). Stored settings of old keep it under "Stretch".
struct LegacyStretch {
    static constexpr const char* option = "--stretch";
    static constexpr const char* stored = "Stretch";
    static constexpr std::int64_t least = 0, most = 3;
};

}  // namespace saver
