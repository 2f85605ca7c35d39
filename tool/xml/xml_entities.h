// The named character references of HTML 4.01 plus "apos".
#pragma once

#include <cstdint>
#include <string_view>

namespace xml {

constexpr int kEntityCount = 253;

// Code point of a named reference, 0 when unknown. An exact match wins; otherwise names match
// without regard to case, the entry with capitals first.
int32_t LookupEntity(std::string_view name);

}  // namespace xml
