/*
 * Sorts a screen saver's arguments into show, preview or configure, with the window number where
 * one is given. Whatever fails a check falls back to the default SaverLaunch, which shows the
 * saver.
 */
#include "host/saver_launch.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace {

std::optional<std::uintptr_t> WindowNumber(const std::string& text) {
    std::uintptr_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    // The whole text must be a decimal number: "12x" stops before the end and is refused.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// "/p" with the number in the next argument, or "/p:" with it attached.
std::optional<std::uintptr_t> AttachedOrNext(const std::string& option, const std::vector<std::string>& args) {
    if (option.size() > 3 && option[2] == ':') return WindowNumber(option.substr(3));
    if (option.size() == 2 && args.size() > 1) return WindowNumber(args[1]);
    return std::nullopt;
}

}  // namespace

SaverLaunch ParseSaverLaunch(const std::vector<std::string>& args) {
    if (args.empty() || args[0].size() < 2 || args[0][0] != '/') return {};
    const std::string& option = args[0];
    // Windows itself passes the letters in either case ("/S" from the context menu's Test).
    const char letter = static_cast<char>(std::tolower(static_cast<unsigned char>(option[1])));
    // Only a colon may follow the letter, so "/print" is not taken for "/p".
    if (option.size() > 2 && option[2] != ':') return {};
    if (letter == 'c') {
        const auto owner = option.size() > 3 ? WindowNumber(option.substr(3)) : std::nullopt;
        return {SaverLaunch::Mode::Configure, owner.value_or(0)};
    }
    if (letter == 'p') {
        // A missing, malformed or zero parent leaves nothing to draw into, so it falls through to
        // showing the saver.
        if (const auto parent = AttachedOrNext(option, args); parent && *parent != 0)
            return {SaverLaunch::Mode::Preview, *parent};
    }
    return {};
}
