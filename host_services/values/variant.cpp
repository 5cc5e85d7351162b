#include "host_services/values/variant.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "host_services/values/runtime_error.h"
#include "host_services/values/values.h"

namespace hs {

namespace {

[[noreturn]] void RaiseTypeMismatch() { RaiseError(kErrTypeMismatch, "Variant", "Type mismatch"); }

bool IsNumericFamily(VarType t) {
    return t == VarType::Integer || t == VarType::Long || t == VarType::Boolean || t == VarType::Single ||
           t == VarType::Double;
}

// These three kinds share the 64-bit integer payload, so callers may read that alternative
// directly after this test.
bool IsIntegral(VarType t) { return t == VarType::Integer || t == VarType::Long || t == VarType::Boolean; }

std::string TrimBlanks(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // Equal lengths are needed before b can be indexed with a's positions.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// A text converts to a number only when all of it is a number (unlike Val, which stops early).
double NumberFromText(const std::string& text) {
    const std::string trimmed = TrimBlanks(text);
    // Matches the stored form of a Boolean, where True is -1 and not 1.
    if (EqualsIgnoreCase(trimmed, "true")) return -1.0;
    if (EqualsIgnoreCase(trimmed, "false")) return 0.0;
    const char* begin = trimmed.data();
    const char* end = begin + trimmed.size();
    // from_chars accepts a minus sign but no leading plus, so "+5" needs this step to read as 5.
    if (begin != end && *begin == '+') ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value);
    // Tested before the range error, because text with a tail is no number at all: "1e999x" is a
    // type mismatch, while "1e999" is an overflow.
    if (trimmed.empty() || result.ec == std::errc::invalid_argument || result.ptr != end) RaiseTypeMismatch();
    if (result.ec == std::errc::result_out_of_range) RaiseOverflow();
    return value;
}

}  // namespace

std::int16_t Variant::ToInteger() const {
    if (IsIntegral(type_)) return CInt(std::get<std::int64_t>(payload_));
    // Other kinds are rounded half to even on the way, so the text "2.5" gives 2 and Empty gives
    // 0.
    return CInt(ToDouble());
}

std::int32_t Variant::ToLong() const {
    if (IsIntegral(type_)) return CLng(std::get<std::int64_t>(payload_));
    return CLng(ToDouble());
}

// Text goes through the number parser too: "true" and "7" are true, "0" is false, and "yes" raises
// a type mismatch.
bool Variant::ToBool() const { return ToDouble() != 0.0; }

double Variant::ToDouble() const {
    switch (type_) {
        case VarType::Empty:
            return 0.0;
        case VarType::Integer:
        case VarType::Long:
        case VarType::Boolean:
            return static_cast<double>(std::get<std::int64_t>(payload_));
        case VarType::Single:
        case VarType::Double:
            return std::get<double>(payload_);
        case VarType::String:
            return NumberFromText(std::get<std::string>(payload_));
        case VarType::ByteArray:
        case VarType::Picture:
            break;
    }
    // Reached only by byte arrays and pictures, which have no numeric value.
    RaiseTypeMismatch();
}

float Variant::ToSingle() const {
    const double value = ToDouble();
    // Infinities and NaN pass through to float; only a finite value beyond float's range counts as
    // overflow.
    if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        RaiseOverflow();
    return static_cast<float>(value);
}

std::string Variant::ToString() const {
    switch (type_) {
        case VarType::Empty:
            return {};
        case VarType::Boolean:
            return std::get<std::int64_t>(payload_) != 0 ? "True" : "False";
        case VarType::Integer:
        case VarType::Long:
            return std::to_string(std::get<std::int64_t>(payload_));
        case VarType::Single:
            return Str(static_cast<float>(std::get<double>(payload_)));
        case VarType::Double:
            return Str(std::get<double>(payload_));
        case VarType::String:
            return std::get<std::string>(payload_);
        case VarType::ByteArray:
        case VarType::Picture:
            break;
    }
    RaiseTypeMismatch();
}

const ByteArray& Variant::AsBytes() const {
    if (type_ != VarType::ByteArray) RaiseTypeMismatch();
    return std::get<ByteArray>(payload_);
}

// Gives access to the stored array itself, so changes through the reference alter this Variant.
ByteArray& Variant::AsBytes() {
    if (type_ != VarType::ByteArray) RaiseTypeMismatch();
    return std::get<ByteArray>(payload_);
}

// Picture is the only accepted kind; a null pointer inside it is returned as it is and is no
// error.
plat::PicturePtr Variant::AsPicture() const {
    if (type_ != VarType::Picture) RaiseTypeMismatch();
    return std::get<plat::PicturePtr>(payload_);
}

bool Variant::operator==(const Variant& other) const {
    // Numeric kinds compare by value across types: Long 1 equals Double 1.0, and Boolean True
    // equals Integer -1 but not 1.
    if (IsNumericFamily(type_) && IsNumericFamily(other.type_)) {
        if (IsIntegral(type_) && IsIntegral(other.type_))
            return std::get<std::int64_t>(payload_) == std::get<std::int64_t>(other.payload_);
        return ToDouble() == other.ToDouble();
    }
    // Outside the numeric family nothing is converted, so Empty differs from Integer 0 and the
    // text "1" differs from Long 1.
    if (type_ != other.type_) return false;
    switch (type_) {
        case VarType::Empty:
            return true;
        case VarType::String:
            return std::get<std::string>(payload_) == std::get<std::string>(other.payload_);
        case VarType::Picture:
            // The same object, or both Nothing; two pictures are never compared by content.
            return std::get<plat::PicturePtr>(payload_) == std::get<plat::PicturePtr>(other.payload_);
        default:
            // Arrays are never equal to a default: they are always written.
            return false;
    }
}

}  // namespace hs
