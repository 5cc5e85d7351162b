// Date/time and text values of the forms engine.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hs {

struct DateTime {
    int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// Local time now, from the application's clock source (real time, or a test's fake).
DateTime Now();
// For tests: replace the source of Now() (nullptr restores the real local time).
void SetNowSource(std::function<DateTime()> source);

int Hour(const DateTime& t);
int Minute(const DateTime& t);
int Second(const DateTime& t);
int Day(const DateTime& t);
int Month(const DateTime& t);
int Year(const DateTime& t);

// Format(v, "00"): at least two digits, padded with a leading zero; never cuts.
std::string Format00(long value);
// The engine's leading-number conversion: leading blanks skipped, then the longest
// numeric prefix ("12abc" -> 12, "" -> 0, "abc" -> 0, " 1.5e1x" -> 15).
double Val(std::string_view text);
// The shortest decimal text of a number ("1", "11", "0.5", "-3"); plain digits from 1e-5
// up to 1e15, the shortest exponent form ("1e+21") beyond.
std::string Str(double value);

}  // namespace hs
