// Dotted IPv4 address text: four decimal fields 0 to 255, nothing else. The one rule for every
// address the program takes from the engineer, a file or a device.
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace tessaly {

// Refuses signs, spaces, empty fields, leading zeros, more than three digits and values above 255.
std::optional<std::array<int, 4>> ParseDottedIpv4(std::string_view text);

inline bool IsIpv4Address(std::string_view text) { return ParseDottedIpv4(text).has_value(); }

}  // namespace tessaly
