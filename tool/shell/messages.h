// Message texts with one IP in them.
#pragma once

#include <string>
#include <string_view>

#include "common/fill_text.h"
#include "res/texts.h"

// Shown when a typed or edited address is no dotted IPv4 address.
inline constexpr const char* kIpInvalid = "IP:%s invalid";

// The text with its "%s" filled by the IP.
inline std::string FormatIpMessage(std::string_view pattern, std::string_view ip) {
  return FillText(pattern, {std::string(ip)});
}
