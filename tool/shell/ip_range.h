// The rules of the IP-range dialog without its window: the range checks, the addresses to
// probe, one proposal per checked page row, and the apply.
#pragma once

#include <string>
#include <vector>

#include "shell/device_config_engine.h"

// The message for a range that cannot be walked, or empty when it can; a blank control is an
// empty text.
std::string CheckRange(const std::string& start, const std::string& end, const std::string& mask,
                       const std::string& gateway);

// The message for a mask or gateway that is not filled in, or empty when both are.
std::string CheckMaskAndGateway(const std::string& mask, const std::string& gateway);

// From the first address's last field upward to the last's; the first is always probed.
std::vector<std::string> RangeAddresses(const std::string& start, const std::string& end);

struct SRangeRow {
  std::string serial;   // column 0
  std::string model;    // column 1
  std::string address;  // column 2: the proposal, then the result
};

// One row per checked page row (the "全选" row too when checked), the free addresses in order.
std::vector<SRangeRow> RangeProposals(const IDeviceRows& pageRows, const std::vector<std::string>& free);

// Sends each row's device its address; a row's column 2 becomes its result. A row without an
// address is never sent. Clears the page's devices afterwards.
void ApplyRangeAddresses(CDeviceConfigEngine& page, std::vector<SRangeRow>& rows, const std::string& mask,
                         const std::string& gateway);
