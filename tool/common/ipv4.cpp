#include "common/ipv4.h"

namespace tessaly {

std::optional<std::array<int, 4>> ParseDottedIpv4(std::string_view text) {
  std::array<int, 4> fields{};
  size_t pos = 0;
  for (int f = 0; f < 4; ++f) {
    if (f > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    int value = 0;
    int digits = 0;
    // A leading zero would read as octal to some resolvers; only plain decimal is taken.
    if (pos + 1 < text.size() && text[pos] == '0' && text[pos + 1] >= '0' && text[pos + 1] <= '9') return std::nullopt;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      if (++digits > 3) return std::nullopt;
      value = value * 10 + (text[pos] - '0');
      ++pos;
    }
    if (digits == 0 || value > 255) return std::nullopt;
    fields[static_cast<size_t>(f)] = value;
  }
  if (pos != text.size()) return std::nullopt;
  return fields;
}

}  // namespace tessaly
