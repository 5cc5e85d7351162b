// Property bags in the persisted layout of a container's design data:
//   32-bit length L, then the bag stream of L bytes:
//   signature 0x0000B293, total length L, then 4-byte-aligned entries
//   {type:16, key length:16, key hash:32, next:32 signed (ring), UTF-16LE key, value, padding}.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host_services/values/variant.h"

namespace hs {

class PropertyBag {
public:
    PropertyBag() = default;  // a new, empty scratch bag

    // Case-insensitive; returns defaultValue when the key is absent.
    Variant ReadProperty(std::string_view key, const Variant& defaultValue = Variant()) const;
    // A value equal to defaultValue is not written (an Empty default means "always write").
    void WriteProperty(std::string_view key, const Variant& value,
                       const Variant& defaultValue = Variant());
    bool Has(std::string_view key) const;
    // Keys as stored (lower case), in the order they were first written.
    std::vector<std::string> Keys() const;

    // The bag stream (starts with the signature).
    std::vector<std::uint8_t> Contents() const;
    // Design-data form: 32-bit length, then Contents().
    std::vector<std::uint8_t> DesignData() const;
    // Parse a bag stream / design-data form. A malformed bag raises RuntimeError with a
    // clear description; nothing is read past the given bytes.
    static PropertyBag FromContents(std::span<const std::uint8_t> stream);
    static PropertyBag FromDesignData(std::span<const std::uint8_t> data);

private:
    std::vector<std::pair<std::string, Variant>> entries_;
};

}  // namespace hs
