// A value of the engine's dynamic type, as property bags and events carry them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "host_services/values/host_array.h"
#include "platform/picture.h"

namespace hs {

enum class VarType { Empty, Integer, Long, Boolean, Single, Double, String, ByteArray, Picture };

class Variant {
public:
    Variant() = default;  // Empty
    static Variant Integer(std::int16_t v) { return Variant(VarType::Integer, Payload{std::int64_t{v}}); }
    static Variant Long(std::int32_t v) { return Variant(VarType::Long, Payload{std::int64_t{v}}); }
    static Variant Boolean(bool v) { return Variant(VarType::Boolean, Payload{std::int64_t{v ? -1 : 0}}); }
    static Variant Single(float v) { return Variant(VarType::Single, Payload{double{v}}); }
    static Variant Double(double v) { return Variant(VarType::Double, Payload{v}); }
    static Variant String(std::string v) { return Variant(VarType::String, Payload{std::move(v)}); }
    static Variant Bytes(ByteArray v) { return Variant(VarType::ByteArray, Payload{std::move(v)}); }
    // A picture object; nullptr is the engine's "Nothing".
    static Variant Picture(plat::PicturePtr v) { return Variant(VarType::Picture, Payload{std::move(v)}); }

    VarType Type() const { return type_; }
    bool IsEmpty() const { return type_ == VarType::Empty; }

    // Conversions as the engine does them; a value that does not fit raises error 6,
    // a value of the wrong kind error 13.
    std::int16_t ToInteger() const;
    std::int32_t ToLong() const;
    bool ToBool() const;
    double ToDouble() const;
    float ToSingle() const;
    std::string ToString() const;
    const ByteArray& AsBytes() const;  // error 13 unless a byte array
    ByteArray& AsBytes();
    plat::PicturePtr AsPicture() const;  // error 13 unless a picture (nullptr = Nothing)

    // Equal in type family and value; used for "not written when equal to the default".
    bool operator==(const Variant& other) const;

private:
    using Payload = std::variant<std::monostate, std::int64_t, double, std::string, ByteArray, plat::PicturePtr>;
    Variant(VarType t, Payload p) : type_(t), payload_(std::move(p)) {}
    VarType type_ = VarType::Empty;
    Payload payload_;
};

}  // namespace hs
