#include "tools/anigif/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "host_services/values/text.h"

namespace anigif {

// An option that takes a value: the text of each occurrence, read into its target once the
// whole line is split, so that every occurrence is checked and the last one counts.
struct OptionReader::Value {
    const char* name;
    std::string range;  // what it takes, for the messages
    Store store;
    std::vector<std::string> texts;
};

namespace {

std::string NumberRange(const NumberOption& option) {
    std::string range = std::to_string(option.low) + " to " + std::to_string(option.high);
    if (*option.unit) range += std::string(" ") + option.unit;
    return range;
}

std::string ColourPlaceholder(ColourForms forms) {
    return forms == ColourForms::Plain ? "0xBBGGRR" : "0xBBGGRR|0x800000NN";
}

std::string ColourRange(ColourForms forms) {
    std::string range = "0xBBGGRR, hexadecimal up to " + hs::HexText(kMostColour);
    if (forms == ColourForms::PlainOrSystemColour)
        range += ", or a system colour " + hs::HexText(kFirstSystemColour) + " to " + hs::HexText(kLastSystemColour);
    return range;
}

// Stores for each kind of target the reader binds: a number, or one that may be left out.
template <typename Target>
std::function<bool(const std::string&)> StoreNumber(const NumberOption& option, Target& target) {
    return [option, &target](const std::string& text) {
        const std::optional<std::int64_t> value = ParseWholeNumber(text, option.low, option.high);
        if (value) target = static_cast<std::int32_t>(*value);
        return value.has_value();
    };
}

template <typename Target>
std::function<bool(const std::string&)> StoreColour(ColourForms forms, Target& target) {
    return [forms, &target](const std::string& text) {
        const std::optional<std::int32_t> colour = ParseColour(text, forms);
        if (colour) target = *colour;
        return colour.has_value();
    };
}

// "--name" or "--name=text": a long option.
bool IsLongOption(const std::string& arg) { return arg.size() > 2 && arg.compare(0, 2, "--") == 0 && arg[2] != '-'; }

// Anything else that starts with '-' is a short option, which no command takes, except a
// negative number ("-1"), which is left for an option's value to be refused by its range.
bool IsOption(const std::string& arg) {
    if (IsLongOption(arg)) return true;
    return arg.size() > 1 && arg[0] == '-' && arg[1] != '-' && !std::isdigit(static_cast<unsigned char>(arg[1]));
}

// The argument after an option as its value, unless the line ends there or that argument is
// "--" or another option: then the value is missing (empty).
std::string TakeNextValue(std::vector<std::string>::const_iterator& option,
                          std::vector<std::string>::const_iterator end) {
    const auto next = option + 1;
    if (next == end || *next == "--" || IsOption(*next)) return {};
    option = next;
    return *next;
}

}  // namespace

std::optional<std::int64_t> ParseWholeNumber(const std::string& text, std::int64_t low, std::int64_t high) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || value < low || value > high) return std::nullopt;
    return value;
}

std::optional<std::int32_t> ParseColour(const std::string& text, ColourForms forms) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    // from_chars would take a sign after the prefix.
    if (!std::isxdigit(static_cast<unsigned char>(text[2]))) return std::nullopt;
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data() + 2, end, value, 16);
    if (error != std::errc() || stop != end) return std::nullopt;
    const bool plain = value <= kMostColour;
    const bool system = forms == ColourForms::PlainOrSystemColour &&
                        value >= static_cast<std::uint64_t>(kFirstSystemColour) &&
                        value <= static_cast<std::uint64_t>(kLastSystemColour);
    if (!plain && !system) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

OptionReader::OptionReader(std::string command) : command_(std::move(command)) { usage_.push_back(command_); }

OptionReader::~OptionReader() = default;

void OptionReader::Positional(const char* name, std::string& target) {
    positionals_.emplace_back(name, &target);
    usage_.push_back(name);
}

void OptionReader::Flag(const char* name, bool& target) {
    Flag(name, [&target] { target = true; });
}

void OptionReader::Flag(const char* name, std::function<void()> set) {
    flags_.emplace_back(name, std::move(set));
    usage_.push_back(std::string("[") + name + "]");
}

void OptionReader::Custom(const char* name, const std::string& placeholder, std::string range,
                          std::function<bool(const std::string& text)> store) {
    AddValue(name, placeholder, std::move(range), std::move(store));
}

void OptionReader::Number(const NumberOption& option, std::int32_t& target) {
    AddValue(option.name, option.placeholder, NumberRange(option), StoreNumber(option, target));
}

void OptionReader::Number(const NumberOption& option, std::optional<std::int32_t>& target) {
    AddValue(option.name, option.placeholder, NumberRange(option), StoreNumber(option, target));
}

void OptionReader::Number(const NumberOption& option, long& target) {
    AddValue(option.name, option.placeholder, NumberRange(option), StoreNumber(option, target));
}

void OptionReader::FrameMemory(std::int64_t& bytes) {
    constexpr const NumberOption& option = kFrameMemoryOption;
    AddValue(option.name, option.placeholder, NumberRange(option), [&bytes](const std::string& text) {
        const std::optional<std::int64_t> megabytes = ParseWholeNumber(text, option.low, option.high);
        if (megabytes) bytes = *megabytes << 20;
        return megabytes.has_value();
    });
}

void OptionReader::Pair(const PairOption& option, std::optional<std::pair<std::int32_t, std::int32_t>>& target) {
    const std::string range =
        std::string(option.placeholder) + ", each " + std::to_string(option.low) + " to " + std::to_string(option.high);
    AddValue(option.name, option.placeholder, range, [option, &target](const std::string& text) {
        const std::size_t at = text.find(option.separator);
        if (at == std::string::npos) return false;
        const auto first = ParseWholeNumber(text.substr(0, at), option.low, option.high);
        const auto second = ParseWholeNumber(text.substr(at + 1), option.low, option.high);
        if (!first || !second) return false;
        target = std::make_pair(static_cast<std::int32_t>(*first), static_cast<std::int32_t>(*second));
        return true;
    });
}

void OptionReader::Colour(const char* name, ColourForms forms, std::int32_t& target) {
    AddValue(name, ColourPlaceholder(forms), ColourRange(forms), StoreColour(forms, target));
}

void OptionReader::Colour(const char* name, ColourForms forms, std::optional<std::int32_t>& target) {
    AddValue(name, ColourPlaceholder(forms), ColourRange(forms), StoreColour(forms, target));
}

std::string OptionReader::ChoicesText(const char* choices) {
    std::string text = choices;
    const std::size_t last = text.rfind('|');
    if (last != std::string::npos) text.replace(last, 1, " or ");
    for (std::size_t at = text.find('|'); at != std::string::npos; at = text.find('|')) text.replace(at, 1, ", ");
    return text;
}

// Each occurrence takes the argument after it as its value, or none when that is another of
// the command's options or the line ends there; the last occurrence counts.
void OptionReader::AddValue(const char* name, const std::string& placeholder, std::string range, Store store) {
    values_.push_back(Value{name, std::move(range), std::move(store), {}});
    usage_.push_back(std::string("[") + name + " " + placeholder + "]");
}

std::string OptionReader::Read(const std::vector<std::string>& args) {
    if (std::string error = Split(args); !error.empty()) return error;
    if (std::string error = ReadValues(); !error.empty()) return error;
    return ReadPositionals();
}

// Sorts the line into the positional arguments and each option's texts. What is wrong with
// the line itself comes back: a flag given a value, else the first unknown option.
std::string OptionReader::Split(const std::vector<std::string>& args) {
    std::string flagWithValue, unknown;
    auto arg = args.begin();
    for (; arg != args.end() && *arg != "--"; ++arg) {
        if (!IsOption(*arg)) {
            positionalArgs_.push_back(*arg);
            continue;
        }
        const std::size_t equals = IsLongOption(*arg) ? arg->find('=') : std::string::npos;
        const std::string name = arg->substr(0, equals);
        if (const std::function<void()>* flag = FlagNamed(name)) {
            // "--flag=" and "--flag=true" are the flag itself; any other value is a mistake.
            const std::string text = equals != std::string::npos ? arg->substr(equals + 1) : std::string();
            if (!text.empty() && text != "true" && flagWithValue.empty()) flagWithValue = name + " takes no value";
            (*flag)();
        } else if (Value* value = ValueNamed(name)) {
            // "--name=" with nothing after it takes the next argument, as "--name" does.
            std::string text = equals != std::string::npos ? arg->substr(equals + 1) : std::string();
            value->texts.push_back(text.empty() ? TakeNextValue(arg, args.end()) : std::move(text));
        } else if (unknown.empty()) {
            unknown = *arg;
        }
    }
    // What follows "--" is no option, whatever it looks like.
    if (arg != args.end()) positionalArgs_.insert(positionalArgs_.end(), arg + 1, args.end());
    if (!flagWithValue.empty()) return flagWithValue;
    return unknown.empty() ? "" : "unknown option " + unknown;
}

const std::function<void()>* OptionReader::FlagNamed(const std::string& name) {
    for (const auto& [flagName, set] : flags_)
        if (name == flagName) return &set;
    return nullptr;
}

OptionReader::Value* OptionReader::ValueNamed(const std::string& name) {
    for (Value& value : values_)
        if (name == value.name) return &value;
    return nullptr;
}

// Every occurrence's value is checked, not only the last one's.
std::string OptionReader::ReadValues() {
    for (const Value& value : values_) {
        for (const std::string& text : value.texts) {
            if (text.empty()) return std::string(value.name) + " needs a value (" + value.range + ")";
            if (!value.store(text)) return std::string("bad ") + value.name + " " + text + " (" + value.range + ")";
        }
    }
    return {};
}

std::string OptionReader::ReadPositionals() {
    if (positionalArgs_.size() != positionals_.size()) {
        std::string expected = "expected ";
        if (positionals_.size() == 1) expected += "one ";
        for (std::size_t i = 0; i < positionals_.size(); ++i) {
            if (i > 0) expected += i + 1 == positionals_.size() ? " and " : ", ";
            expected += positionals_[i].first;
        }
        return expected;
    }
    for (std::size_t i = 0; i < positionals_.size(); ++i) *positionals_[i].second = positionalArgs_[i];
    return {};
}

std::string OptionReader::Usage() const {
    std::string usage;
    for (const std::string& part : usage_) usage += (usage.empty() ? "" : " ") + part;
    return usage;
}

}  // namespace anigif
