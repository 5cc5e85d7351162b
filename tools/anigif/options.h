// The one reader of the tool's command lines. Every command declares its arguments on an
// OptionReader; the options that several commands take are declared once, below, so that a
// value means the same in each and the same mistake gets the same message everywhere.
//
// Numbers are whole and in base 10 ("010" is ten), colours in hexadecimal, 0xBBGGRR.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "control/modes.h"
#include "control/ucAniGIF.h"
#include "platform/sys_colors.h"

namespace anigif {

// A whole number from `low` to `high`.
struct NumberOption {
    const char* name;         // "--loops"
    const char* placeholder;  // in the usage: "--loops N"
    std::int64_t low, high;
    const char* unit = "";  // after the range in messages: "MB"
};

// Two whole numbers in one value, such as "WxH", each from `low` to `high`.
struct PairOption {
    const char* name;
    const char* placeholder;  // "WxH"
    char separator;           // 'x'
    std::int64_t low, high;
};

// What a colour option takes besides a plain colour, 0xBBGGRR up to 0xFFFFFF.
enum class ColourForms {
    Plain,
    // Where the value becomes the control's own BackColor: also one of its system colours,
    // 0x80000000 plus the colour's index.
    PlainOrSystemColour,
};

inline constexpr std::int64_t kMostColour = 0xFFFFFF;
inline constexpr std::int64_t kFirstSystemColour = 0x80000000;
inline constexpr std::int64_t kLastSystemColour = kFirstSystemColour + plat::kSysColorCount - 1;

// The options that several commands share.
inline constexpr NumberOption kStretchOption{"--stretch", "N", ucStretch::Unscaled, ucStretch::Last};
inline constexpr NumberOption kMirrorOption{"--mirror", "N", ucMirror::Unmirrored, ucMirror::Both};
// The loop count and the minimum delay fit the control's 16-bit members.
inline constexpr NumberOption kLoopsOption{"--loops", "N", 0, std::numeric_limits<std::int16_t>::max()};
inline constexpr NumberOption kMinDelayOption{"--min-delay", "MS", 0, std::numeric_limits<std::int16_t>::max()};
inline constexpr NumberOption kSteppedDelayOption{"--stepped-delay", "MS", 0, 3600000};
inline constexpr NumberOption kSpeedOption{"--speed", "PERCENT", ucAniGIF::kSlowestSpeed, ucAniGIF::kFastestSpeed,
                                           "percent"};
inline constexpr NumberOption kFrameMemoryOption{"--frame-memory", "MB", 0, 65536, "MB"};
inline constexpr const char* kBackColorOption = "--backcolor";

// Declares a command's arguments, each bound to where its value goes, then reads a command
// line into them.
class OptionReader {
public:
    // `command`: the command's name, which the usage starts with.
    explicit OptionReader(std::string command);
    ~OptionReader();
    OptionReader(const OptionReader&) = delete;
    OptionReader& operator=(const OptionReader&) = delete;

    // The next argument that is no option, named as the usage names it; each is required.
    void Positional(const char* name, std::string& target);
    void Flag(const char* name, bool& target);
    // A flag whose presence `set` records, for targets that are no plain bool.
    void Flag(const char* name, std::function<void()> set);
    // An option of a kind of its own: `store` reads its text (false when it is no such
    // value), `placeholder` is the usage's and `range` what the messages say it takes.
    void Custom(const char* name, const std::string& placeholder, std::string range,
                std::function<bool(const std::string& text)> store);
    void Number(const NumberOption& option, std::int32_t& target);
    void Number(const NumberOption& option, std::optional<std::int32_t>& target);
    void Number(const NumberOption& option, long& target);
    // --frame-memory, given in megabytes, kept in bytes.
    void FrameMemory(std::int64_t& bytes);
    void Pair(const PairOption& option, std::optional<std::pair<std::int32_t, std::int32_t>>& target);
    void Colour(const char* name, ColourForms forms, std::int32_t& target);
    void Colour(const char* name, ColourForms forms, std::optional<std::int32_t>& target);
    // One of the words in `choices` ("shuffle|name"), as `parse` reads it; parse gives
    // nothing for a word it does not know.
    template <typename T>
    void Choice(const char* name, const char* choices, std::optional<T> (*parse)(std::string_view), T& target) {
        AddValue(name, choices, ChoicesText(choices), [parse, &target](const std::string& text) {
            const std::optional<T> value = parse(text);
            if (value) target = *value;
            return value.has_value();
        });
    }

    // Empty when every argument was understood and stored; otherwise what is wrong (the
    // targets are then partly set, and the command does not run).
    std::string Read(const std::vector<std::string>& args);
    // "play FILE [--fullscreen] [--stretch N] ...": the command and what it takes.
    std::string Usage() const;

private:
    // Stores a value read from its text; false when the text is no such value.
    using Store = std::function<bool(const std::string& text)>;
    struct Value;

    void AddValue(const char* name, const std::string& placeholder, std::string range, Store store);
    std::string Split(const std::vector<std::string>& args);
    const std::function<void()>* FlagNamed(const std::string& name);
    Value* ValueNamed(const std::string& name);
    static std::string ChoicesText(const char* choices);
    std::string ReadValues();
    std::string ReadPositionals();

    std::string command_;
    std::vector<std::string> usage_;
    std::vector<std::pair<const char*, std::function<void()>>> flags_;
    std::vector<std::pair<const char*, std::string*>> positionals_;
    std::vector<std::string> positionalArgs_;
    std::vector<Value> values_;
};

// A whole number in base 10 from `low` to `high`: digits, a '-' before them for a negative
// number, nothing else; leading zeros are allowed.
std::optional<std::int64_t> ParseWholeNumber(const std::string& text, std::int64_t low, std::int64_t high);
// A colour in hexadecimal, "0x" and its digits: up to 0xFFFFFF, or a system colour where
// `forms` allows one. As the control takes it, an OLE colour in 32 bits.
std::optional<std::int32_t> ParseColour(const std::string& text, ColourForms forms);

}  // namespace anigif
