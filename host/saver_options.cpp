/*
 * Everything here is derived from one table, kSettings: parsing, printing, range checks and the
 * settings description for XScreenSaver. Each row ties an option to its form, limits and fallback,
 * and to a getter and a setter that carry its value between SaverSettings and a plain 64-bit
 * integer. ParseSetting turns text into that integer and checks its limits, and SettingText turns
 * the integer into text. The functions branch on the row's form, so a new setting of a known form
 * needs only a row, while a new form needs a case in each switch.
 */
#include "host/saver_options.h"

#include <array>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "host_services/values/text.h"

namespace saver {
namespace {

// A word's index is its FitMode number: Word returns the index and the setter casts it, so "tile"
// at index 4 becomes FitMode::Tile. Reordering the list would change what stored numbers mean.
constexpr std::array<SettingChoice, 6> kFitChoices{{
    {kFitModeWords[0], "Fit: the whole picture, bars of the back colour around it"},
    {kFitModeWords[1], "Fill: the whole screen, the picture cropped to it"},
    {kFitModeWords[2], "Stretch: the whole screen, the picture out of its aspect"},
    {kFitModeWords[3], "Center: the picture at its own size"},
    {kFitModeWords[4], "Tile: the picture at its own size, repeated"},
    {kFitModeWords[5], "Shrink: as Fit, but never enlarged"},
}};
// In this list and the next two a word's index is likewise cast to the setting's enum, so the
// order of the words must follow the enum's numbers.
constexpr std::array<SettingChoice, 2> kOrderChoices{{
    {"shuffle", "Shuffled, each once before any repeats"},
    {"name", "By name"},
}};
constexpr std::array<SettingChoice, 2> kTransitionChoices{{
    {"fade", "Fade from one picture to the next"},
    {"none", "Show the next picture at once"},
}};
constexpr std::array<SettingChoice, 3> kMonitorChoices{{
    {"each", "A picture on each monitor"},
    {"span", "One picture across all monitors"},
    {"primary", "The primary monitor only"},
}};
// "on" stands at index 0 but means the value 1, so ParseSetting and SettingText both turn the
// index round.
constexpr std::array<SettingChoice, 2> kSwitchWords{{{"on", "On"}, {"off", "Off"}}};

constexpr std::int64_t kMostColour = 0xFFFFFF;
// Shifted left by 20 this is 68719476736 bytes, more than 32 bits hold, so the budget has to stay
// a 64-bit value.
constexpr std::int64_t kMostFrameMemoryMb = 65536;
constexpr int kMostDecimals = 3;  // the milliseconds

// The fields go by position: option, stored name, form, least, most, fallback, choices,
// placeholder, unit, label, getter, setter, and last whether the setting is offered per window.
// Texts that do not apply are "" and never null, because the code below reads their first
// character. Limits and fallback are in the integer's own unit: the fade time is in milliseconds,
// so 100 to 10000 with fallback 1000 reads as 0.1 to 10 seconds, normally 1. An empty stored name
// or a last field of false keeps a row out of the XScreenSaver description.
const SettingDefinition kSettings[] = {
    {"--fit", "Fit", SettingForm::Choice, 0, 5, 0, kFitChoices, "", "", "Fit",
     [](const SaverSettings& s) -> std::int64_t { return static_cast<std::int64_t>(s.gif.fit); },
     [](SaverSettings& s, std::int64_t v) { s.gif.fit = static_cast<FitMode>(v); }},
    {"--backcolor", "BackColor", SettingForm::Colour, 0, kMostColour, 0, {}, "0xBBGGRR", "", "Back colour",
     [](const SaverSettings& s) -> std::int64_t { return s.gif.backColor; },
     [](SaverSettings& s, std::int64_t v) { s.gif.backColor = static_cast<std::int32_t>(v); }},
    {"--speed", "Speed", SettingForm::Number, kSlowestSpeed, kFastestSpeed, 100, {}, "PERCENT", "percent",
     "Speed",
     [](const SaverSettings& s) -> std::int64_t { return s.gif.speedPercent; },
     [](SaverSettings& s, std::int64_t v) { s.gif.speedPercent = static_cast<std::int32_t>(v); }},
    {"--change-after", "ChangeAfter", SettingForm::Number, 0, kMostSecondsBetweenChanges, 0, {}, "SECONDS", "seconds",
     "A folder's next picture after (0 never)",
     [](const SaverSettings& s) -> std::int64_t { return s.gif.changeAfterSeconds; },
     [](SaverSettings& s, std::int64_t v) { s.gif.changeAfterSeconds = static_cast<long>(v); }},
    {"--order", "Order", SettingForm::Choice, 0, 1, 0, kOrderChoices, "", "", "Order",
     [](const SaverSettings& s) -> std::int64_t { return static_cast<std::int64_t>(s.folder.order); },
     [](SaverSettings& s, std::int64_t v) { s.folder.order = static_cast<FolderOrder>(v); }},
    {"--recursive", "Subfolders", SettingForm::Flag, 0, 1, 0, {}, "", "", "Take the pictures of its subfolders too",
     [](const SaverSettings& s) -> std::int64_t { return s.folder.recursive ? 1 : 0; },
     [](SaverSettings& s, std::int64_t v) { s.folder.recursive = v != 0; }},
    {"--transition", "Transition", SettingForm::Choice, 0, 1, 0, kTransitionChoices, "", "",
     "Between a folder's pictures",
     [](const SaverSettings& s) -> std::int64_t { return static_cast<std::int64_t>(s.gif.transition); },
     [](SaverSettings& s, std::int64_t v) { s.gif.transition = static_cast<Transition>(v); }},
    {"--transition-time", "TransitionTime", SettingForm::Seconds, 100, 10000, 1000, {}, "SECONDS", "seconds",
     "Fade time",
     [](const SaverSettings& s) -> std::int64_t { return s.gif.transitionMs; },
     [](SaverSettings& s, std::int64_t v) { s.gif.transitionMs = static_cast<std::int32_t>(v); }},
    {"--clock", "Clock", SettingForm::Switch, 0, 1, 1, kSwitchWords, "", "", "Show the time and the date",
     [](const SaverSettings& s) -> std::int64_t { return s.gif.clock ? 1 : 0; },
     [](SaverSettings& s, std::int64_t v) { s.gif.clock = v != 0; }},
    {"--monitors", "Monitors", SettingForm::Choice, 0, 2, 0, kMonitorChoices, "", "", "Monitors",
     [](const SaverSettings& s) -> std::int64_t { return static_cast<std::int64_t>(s.monitors); },
     [](SaverSettings& s, std::int64_t v) { s.monitors = static_cast<MonitorMode>(v); }, false},
    // The frame store's budget is a matter for the command line: the Windows saver keeps
    // the default.
    {"--frame-memory", "", SettingForm::Number, 0, kMostFrameMemoryMb, ucAniGIF::kDefaultFrameMemoryBytes >> 20, {},
     "MB", "MB", "Frame memory",
     [](const SaverSettings& s) -> std::int64_t { return s.gif.frameMemoryBytes >> 20; },
     [](SaverSettings& s, std::int64_t v) { s.gif.frameMemoryBytes = v << 20; }},
};

// Digits, and a '-' before them for a negative number; leading zeros are allowed.
std::optional<std::int64_t> WholeNumber(std::string_view text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first foreign character without an error: "12x" gives 12 with `stop`
    // at the x, so the whole text counts only when `stop` reaches the end. A number too large for
    // 64 bits sets `error`.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

bool AllDigits(std::string_view text) {
    // isdigit is defined only for values of unsigned char, hence the cast: a plain char may be
    // negative.
    for (char c : text)
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    // Empty text is refused, and with it ".5" and "5." in Milliseconds, where one side of the
    // point is missing.
    return !text.empty();
}

// "2", "0.5", "1.250": seconds to the millisecond, no sign, no exponent.
std::optional<std::int64_t> Milliseconds(std::string_view text) {
    const std::size_t point = text.find('.');
    // Without a point, `point` is npos and the whole text is taken.
    const std::string_view whole = text.substr(0, point);
    const std::string_view decimals = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // At most nine digits keep the milliseconds below 10^12, so the multiplication cannot
    // overflow, and they ensure that WholeNumber has a value to dereference.
    if (!AllDigits(whole) || whole.size() > 9) return std::nullopt;
    if (point != std::string_view::npos && (!AllDigits(decimals) || decimals.size() > kMostDecimals)) return std::nullopt;
    std::int64_t ms = *WholeNumber(whole) * 1000;
    // The first decimal counts hundreds of milliseconds, the next tens, the third ones: "1.25"
    // gives 1000 + 200 + 50 = 1250. After a third digit the scale is 0, but the length check lets
    // no fourth one through.
    std::int64_t scale = 100;
    for (char digit : decimals) {
        ms += (digit - '0') * scale;
        scale /= 10;
    }
    return ms;
}

// "0x" and up to six hexadecimal digits' worth: no sign, nothing after.
std::optional<std::int64_t> Colour(std::string_view text) {
    // The length test comes first, so that indexes 0 to 2 exist when they are read.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    if (!std::isxdigit(static_cast<unsigned char>(text[2]))) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // For base 16 from_chars takes no "0x" of its own, so the parse starts behind it.
    const auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
    // The limit is on the value, not on the number of digits: "0x00000012" passes as 18, while
    // "0x1000000" is one too many and is refused.
    if (error != std::errc() || stop != end || value > static_cast<std::uint64_t>(kMostColour)) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// The match is exact, case included, and the result is the word's index in the choices: "span"
// gives 1 for the monitors, "Span" nothing.
std::optional<std::int64_t> Word(const SettingDefinition& setting, std::string_view text) {
    for (std::size_t i = 0; i < setting.choices.size(); ++i)
        if (text == setting.choices[i].word) return static_cast<std::int64_t>(i);
    return std::nullopt;
}

std::string Seconds(std::int64_t ms) {
    std::string text = std::to_string(ms / 1000);
    std::int64_t rest = ms % 1000;
    if (rest == 0) return text;
    // Adding 1000 keeps the leading zeros: for 1050 ms the rest is 50, "1050" without its first
    // digit is "050", and dropping the end zeros leaves "05", so the text is "1.05". The rest is
    // not 0 here, so the loop meets another digit before the string runs empty.
    std::string decimals = std::to_string(rest + 1000).substr(1);
    while (decimals.back() == '0') decimals.pop_back();
    return text + "." + decimals;
}

}  // namespace

std::span<const SettingDefinition> SaverSettingDefinitions() { return kSettings; }

// Meant for options known to be in the table: an unknown one throws instead of giving an empty
// answer. The reference is to the static table, so it stays valid.
const SettingDefinition& SaverSetting(std::string_view option) {
    for (const SettingDefinition& setting : kSettings)
        if (option == setting.option) return setting;
    throw std::out_of_range("no saver setting " + std::string(option));
}

bool InRange(const SettingDefinition& setting, std::int64_t value) {
    return value >= setting.least && value <= setting.most;
}

// Gives nothing both for text that does not parse and for a value outside the limits, without
// telling the two apart.
std::optional<std::int64_t> ParseSetting(const SettingDefinition& setting, std::string_view text) {
    std::optional<std::int64_t> value;
    switch (setting.form) {
        case SettingForm::Number: value = WholeNumber(text); break;
        case SettingForm::Seconds: value = Milliseconds(text); break;
        case SettingForm::Colour: value = Colour(text); break;
        case SettingForm::Choice: value = Word(setting, text); break;
        case SettingForm::Switch: {
            const std::optional<std::int64_t> place = Word(setting, text);  // "on" first
            if (place) value = *place == 0 ? 1 : 0;
            break;
        }
        // Empty text counts as on, as for an option that stands alone. Any other text but "true"
        // is refused, so no text turns a flag off.
        case SettingForm::Flag: value = text.empty() || text == "true" ? std::optional<std::int64_t>(1) : std::nullopt; break;
    }
    // One limit check serves all forms: a fade time of "0.05" parses well as 50 ms but is below
    // the least of 100, so it is refused.
    if (!value || !InRange(setting, *value)) return std::nullopt;
    return value;
}

std::string SettingText(const SettingDefinition& setting, std::int64_t value) {
    switch (setting.form) {
        case SettingForm::Number: return std::to_string(value);
        case SettingForm::Seconds: return Seconds(value);
        case SettingForm::Colour: {
            // The added 0x1000000 puts a 1 in front of six digits, and substr(3) drops it together
            // with the two-character prefix: 0x12 becomes 0x1000012, and "000012" is left. This
            // holds only for values up to 0xFFFFFF.
            std::string digits = hs::HexText(value + 0x1000000).substr(3);  // six digits, zeros kept
            return "0x" + digits;
        }
        case SettingForm::Choice:
            // The bounds are checked before indexing, so a number that matches no choice gives
            // empty text.
            if (value >= 0 && static_cast<std::size_t>(value) < setting.choices.size()) return setting.choices[value].word;
            return {};
        case SettingForm::Switch: return setting.choices[value != 0 ? 0 : 1].word;
        case SettingForm::Flag: return value != 0 ? "true" : "";
    }
    return {};
}

// Joins the words as a usage line shows alternatives, such as "each|span|primary"; a setting
// without choices gives empty text.
std::string SettingWords(const SettingDefinition& setting) {
    std::string words;
    for (const SettingChoice& choice : setting.choices) {
        if (!words.empty()) words += '|';
        words += choice.word;
    }
    return words;
}

std::string SettingPlaceholder(const SettingDefinition& setting) {
    if (setting.form == SettingForm::Choice || setting.form == SettingForm::Switch) return SettingWords(setting);
    return setting.placeholder;
}

std::string SettingRange(const SettingDefinition& setting) {
    switch (setting.form) {
        case SettingForm::Number:
        case SettingForm::Seconds: {
            // The limits go through SettingText, so they appear in the form a user types: the fade
            // time reads "0.1 to 10 seconds", not 100 to 10000.
            std::string range = SettingText(setting, setting.least) + " to " + SettingText(setting, setting.most);
            if (*setting.unit) range += std::string(" ") + setting.unit;
            return range;
        }
        case SettingForm::Colour: return "0xBBGGRR, hexadecimal up to " + hs::HexText(setting.most);
        case SettingForm::Choice:
        case SettingForm::Switch: {
            std::string range;
            for (std::size_t i = 0; i < setting.choices.size(); ++i) {
                // The last word is joined with "or", the earlier ones with commas: "each, span or
                // primary", and for two words "on or off".
                if (i > 0) range += i + 1 == setting.choices.size() ? " or " : ", ";
                range += setting.choices[i].word;
            }
            return range;
        }
        case SettingForm::Flag: return {};
    }
    return {};
}

// Reports only the first setting out of its limits, in table order, for example "Fade time takes
// 0.1 to 10 seconds."; empty text means that all are within them.
std::string WhyOutOfRange(const SaverSettings& settings) {
    for (const SettingDefinition& setting : kSettings) {
        if (InRange(setting, setting.get(settings))) continue;
        return std::string(setting.label) + " takes " + SettingRange(setting) + ".";
    }
    return {};
}

namespace {

// Cuts off the leading "--", which every option in the table must therefore have: "--change-after"
// becomes "change-after".
std::string Id(const SettingDefinition& setting) { return std::string(setting.option).substr(2); }

// Writes one setting as the element XScreenSaver's settings dialog builds its control from. Labels
// and words go into the XML attributes unescaped, so they must contain no quotation mark,
// ampersand or less-than sign.
std::string Widget(const SettingDefinition& setting) {
    const std::string id = Id(setting), option = setting.option, label = setting.label;
    switch (setting.form) {
        case SettingForm::Choice: {
            std::string xml = "  <select id=\"" + id + "\">\n";
            for (std::size_t i = 0; i < setting.choices.size(); ++i) {
                const SettingChoice& choice = setting.choices[i];
                xml += "    <option id=\"" + std::string(choice.word) + "\" _label=\"" + choice.label + "\"";
                // The fallback choice gets no arg-set, so leaving it selected adds nothing to the
                // command: for the fit, "fit" has none and "fill" has "--fit fill".
                if (static_cast<std::int64_t>(i) != setting.fallback) xml += " arg-set=\"" + option + " " + choice.word + "\"";
                xml += "/>\n";
            }
            return xml + "  </select>\n";
        }
        case SettingForm::Switch:
            // The box adds an option only when it departs from the fallback. The clock is on by
            // default, so its element has arg-unset with "--clock off"; a switch that is off by
            // default would have arg-set with "on".
            return "  <boolean id=\"" + id + "\" _label=\"" + label + "\" arg-" + (setting.fallback ? "unset" : "set") +
                   "=\"" + option + " " + SettingText(setting, setting.fallback ? 0 : 1) + "\"/>\n";
        case SettingForm::Flag:
            return "  <boolean id=\"" + id + "\" _label=\"" + label + "\" arg-set=\"" + option + "\"/>\n";
        case SettingForm::Colour:
            // A colour is typed as text, so the label has to state its notation; the percent sign
            // stands for what was typed.
            return "  <string id=\"" + id + "\" _label=\"" + label + ", 0xBBGGRR\" arg=\"" + option + " %\"/>\n";
        case SettingForm::Number:
        case SettingForm::Seconds:
            // Low, high and default are written by SettingText, in the same notation that
            // ParseSetting reads back, so the dialog's limits match the ones it enforces.
            return "  <number id=\"" + id + "\" type=\"spinbutton\" arg=\"" + option + " %\" _label=\"" + label +
                   (*setting.unit ? std::string(" (") + setting.unit + ")" : std::string()) + "\" low=\"" +
                   SettingText(setting, setting.least) + "\" high=\"" + SettingText(setting, setting.most) +
                   "\" default=\"" + SettingText(setting, setting.fallback) + "\"/>\n";
    }
    return {};
}

}  // namespace

std::string XScreenSaverDescription() {
    // The header declares ISO-8859-1, so labels in the table should stay plain ASCII to read the
    // same in any encoding.
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n"
        "<screensaver name=\"anigif\" _label=\"Animated GIF Scene: your own GIF, WebP or APNG\">\n\n"
        "  <command arg=\"saver\"/>\n\n"
        "  <file id=\"path\" _label=\"GIF, WebP or APNG file, or a folder of them\" arg=\"%\"/>\n\n";
    // The widgets appear in table order. --frame-memory is left out for its empty stored name, and
    // --monitors because it is not a setting of a single window.
    for (const SettingDefinition& setting : kSettings)
        if (*setting.stored && setting.perWindow) xml += Widget(setting) + "\n";
    xml +=
        "  <_description>\n"
        "The animated GIF scene of anigif-saver, with the time and the date\n"
        "near the bottom edge, playing a GIF, WebP or APNG of your own at the pace web browsers show it:\n"
        "pick a file, or a folder whose pictures take turns, shuffled or by name, fading\n"
        "from one to the next. Fit, fill, stretch, center or tile it as a desktop picture.\n"
        "Files are told by their content, not their names. xscreensaver runs one on each\n"
        "monitor, so with a folder each monitor picks a picture of its own.\n"
        "Started outside xscreensaver, \"anigif saver\" covers every monitor\n"
        "itself, as its --monitors option says (see anigif(1)).\n"
        "  </_description>\n"
        "</screensaver>\n";
    return xml;
}

}  // namespace saver
