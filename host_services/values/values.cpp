#include "host_services/values/values.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <string>

#include "host_services/values/runtime_error.h"

namespace hs {

namespace {

std::function<DateTime()>& NowSource() {
    static std::function<DateTime()> source;
    return source;
}

DateTime LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
#if defined(_WIN32)
    localtime_s(&parts, &now);
#else
    localtime_r(&now, &parts);
#endif
    return DateTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                    parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits starting at pos.
std::size_t DigitRun(std::string_view text, std::size_t pos) {
    std::size_t end = pos;
    while (end < text.size() && IsDigit(text[end])) ++end;
    return end - pos;
}

// Length of the longest prefix of text that reads as [sign] digits [. digits] [exponent].
std::size_t NumericPrefixLength(std::string_view text) {
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) ++pos;
    const std::size_t intDigits = DigitRun(text, pos);
    pos += intDigits;
    std::size_t fracDigits = 0;
    if (pos < text.size() && text[pos] == '.') {
        fracDigits = DigitRun(text, pos + 1);
        if (intDigits + fracDigits > 0) pos += 1 + fracDigits;
    }
    if (intDigits + fracDigits == 0) return 0;
    // The engine also takes D as an exponent letter; an exponent counts only with digits.
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E' || text[pos] == 'd' || text[pos] == 'D')) {
        std::size_t exp = pos + 1;
        if (exp < text.size() && (text[exp] == '+' || text[exp] == '-')) ++exp;
        const std::size_t expDigits = DigitRun(text, exp);
        if (expDigits > 0) pos = exp + expDigits;
    }
    return pos;
}

}  // namespace

DateTime Now() {
    const auto& source = NowSource();
    return source ? source() : LocalTimeNow();
}

void SetNowSource(std::function<DateTime()> source) { NowSource() = std::move(source); }

int Hour(const DateTime& t) { return t.hour; }
int Minute(const DateTime& t) { return t.minute; }
int Second(const DateTime& t) { return t.second; }
int Day(const DateTime& t) { return t.day; }
int Month(const DateTime& t) { return t.month; }
int Year(const DateTime& t) { return t.year; }

std::string Format00(long value) {
    const bool negative = value < 0;
    // Through unsigned so the most negative long has a magnitude too.
    const unsigned long magnitude = negative ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    std::string digits = std::to_string(magnitude);
    if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
    return negative ? "-" + digits : digits;
}

double Val(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && IsBlank(text[start])) ++start;
    text.remove_prefix(start);
    const std::size_t length = NumericPrefixLength(text);
    if (length == 0) return 0.0;
    std::string number(text.substr(0, length));
    for (char& c : number)
        if (c == 'd' || c == 'D') c = 'e';
    if (number[0] == '+') number.erase(0, 1);
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves value untouched on range errors; tiny magnitudes are 0 to the engine.
        const std::size_t e = number.find_first_of("eE");
        if (e != std::string::npos && number[e + 1] == '-') return 0.0;
        RaiseOverflow();
    }
    (void)end;
    return value;
}

std::string Str(double value) {
    if (value == 0.0) return "0";  // also folds -0
    // Plain digits in the range where people read them; exponent form only for the very
    // large and the very small, where plain digits would run long.
    char buffer[400];
    const double magnitude = std::fabs(value);
    const auto result = magnitude >= 1e-5 && magnitude < 1e15
                            ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed)
                            : std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

}  // namespace hs
