// Message texts with one IP in them.
#pragma once

#include <string>
#include <string_view>

#include "res/texts.h"

// Shown when a typed or edited address is no dotted IPv4 address.
inline constexpr const char* kIpInvalid = "IP:%s invalid";

// The text with its one "%s" replaced by the IP (no format string ever comes from outside).
inline std::string FormatIpMessage(std::string_view pattern, std::string_view ip) {
  std::string out(pattern);
  const size_t at = out.find("%s");
  if (at != std::string::npos) out.replace(at, 2, ip);
  return out;
}
