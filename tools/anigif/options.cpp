#include "tools/anigif/options.h"

// The whole of CLI11: its parts' headers alone leave the formatter and config undefined.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>

namespace anigif {

// An option that takes a value. CLI11 only splits the line: it collects each occurrence's
// text, and the value is read here. Its own conversion reads "010" as octal and "0x10" as
// hexadecimal wherever a number is expected, which the tool does not want.
struct OptionReader::Value {
    const char* name;
    std::string range;  // what it takes, for the messages
    Store store;
    CLI::Option* option = nullptr;
};

namespace {

std::string Hex(std::int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value, 16).ptr;
    std::string text = "0x";
    for (const char* digit = digits; digit != end; ++digit)
        text += static_cast<char>(std::toupper(static_cast<unsigned char>(*digit)));
    return text;
}

std::string NumberRange(const NumberOption& option) {
    std::string range = std::to_string(option.low) + " to " + std::to_string(option.high);
    if (*option.unit) range += std::string(" ") + option.unit;
    return range;
}

std::string ColourPlaceholder(ColourForms forms) {
    return forms == ColourForms::Plain ? "0xBBGGRR" : "0xBBGGRR|0x800000NN";
}

std::string ColourRange(ColourForms forms) {
    std::string range = "0xBBGGRR, hexadecimal up to " + Hex(kMostColour);
    if (forms == ColourForms::PlainOrSystemColour)
        range += ", or a system colour " + Hex(kFirstSystemColour) + " to " + Hex(kLastSystemColour);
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

OptionReader::OptionReader(std::string command) : command_(std::move(command)), app_(std::make_unique<CLI::App>()) {
    // Help is answered before any command reads its line; what is no option of the command
    // is reported below, by name.
    app_->set_help_flag();
    app_->allow_extras();
    // Options are "--name" on every system; CLI11 would take "/name" for one on Windows,
    // where a path such as /tmp/a.gif reaches the tool under Wine and from MSYS shells.
    app_->allow_windows_style_options(false);
    app_->add_option("arguments", positionalArgs_)->expected(0, -1);
    usage_.push_back(command_);
}

OptionReader::~OptionReader() = default;

void OptionReader::Positional(const char* name, std::string& target) {
    positionals_.emplace_back(name, &target);
    usage_.push_back(name);
}

void OptionReader::Flag(const char* name, bool& target) {
    app_->add_flag(name, target)->disable_flag_override();
    usage_.push_back(std::string("[") + name + "]");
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
    const NumberOption& option = kFrameMemoryOption;
    // `option` refers to a constant, which the lambda reads without capturing it.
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
    CLI::Option* option = app_->add_option(name)->expected(0, 1)->allow_extra_args(false)->multi_option_policy(
        CLI::MultiOptionPolicy::TakeAll);
    values_.push_back(Value{name, std::move(range), std::move(store), option});
    usage_.push_back(std::string("[") + name + " " + placeholder + "]");
}

std::string OptionReader::Read(const std::vector<std::string>& args) {
    // What follows "--" is no option, whatever it looks like. It is set apart here: CLI11 lets
    // an option whose value may be left out swallow the "--" after its value.
    const auto mark = std::find(args.begin(), args.end(), "--");
    try {
        // CLI11 takes the arguments last first.
        app_->parse(std::vector<std::string>(std::make_reverse_iterator(mark), args.rend()));
    } catch (const CLI::ParseError& error) {
        return error.what();
    }
    if (mark != args.end()) positionalArgs_.insert(positionalArgs_.end(), mark + 1, args.end());
    if (const std::vector<std::string> unknown = app_->remaining(); !unknown.empty())
        return "unknown option " + unknown.front();
    if (std::string error = ReadValues(); !error.empty()) return error;
    return ReadPositionals();
}

// Every occurrence's value is checked, not only the last one's.
std::string OptionReader::ReadValues() {
    for (const Value& value : values_) {
        for (const std::string& text : value.option->results()) {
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
