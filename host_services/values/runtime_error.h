// Run-time errors of the forms engine and the checked value conversions that raise them.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace hs {

// An error with the engine's numbering: 6 overflow, 9 subscript out of range,
// 53 file not found (and the control's own "End of File"), 5 invalid procedure call, ...
class RuntimeError : public std::runtime_error {
public:
    RuntimeError(long number, std::string source, std::string description)
        : std::runtime_error(description),
          number_(number),
          source_(std::move(source)),
          description_(std::move(description)) {}
    long Number() const { return number_; }
    const std::string& Source() const { return source_; }
    const std::string& Description() const { return description_; }

private:
    long number_;
    std::string source_;
    std::string description_;
};

constexpr long kErrOverflow = 6;
constexpr long kErrOutOfMemory = 7;
constexpr long kErrSubscript = 9;
constexpr long kErrInvalidCall = 5;
constexpr long kErrTypeMismatch = 13;
constexpr long kErrFileNotFound = 53;
constexpr long kErrInvalidFileFormat = 321;
constexpr long kErrInvalidPropertyValue = 380;
constexpr long kErrNoClientSite = 398;
constexpr long kErrInvalidPicture = 481;

[[noreturn]] void RaiseError(long number, const std::string& source, const std::string& description);
[[noreturn]] void RaiseOverflow();

// Checked conversions to the 16-bit Integer and 32-bit Long; a double is rounded half
// to even first, as the engine does. Out of range raises error 6.
std::int16_t CInt(double value);
std::int16_t CInt(std::int64_t value);
std::int32_t CLng(double value);
std::int32_t CLng(std::int64_t value);
inline std::int16_t CInt(std::int32_t value) { return CInt(std::int64_t{value}); }
inline std::int32_t CLng(std::int32_t value) { return value; }

}  // namespace hs
