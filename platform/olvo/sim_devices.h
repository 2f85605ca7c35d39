// The simulated devices of the discovery library, read from the OLVO_SIM file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "olvo.h"

namespace olvo_sim {

struct SSimDevice {
  DiscoveryRecord record{};
  SelfCheckRecord self_check{};
  bool answers_self_check = true;
  bool accepts_netparam = true;
  bool lamp_on = false;
  bool locating_bad_disks = false;
};

// Devices of the file's text; bad lines and devices without a MAC are skipped.
std::vector<SSimDevice> ParseSimDevices(std::string_view text);
// The devices of the file named by OLVO_SIM; none when it is unset or unreadable.
std::vector<SSimDevice> LoadSimDevices();

// Copies text into a field of size bytes, NUL-terminated, never splitting a UTF-8 character.
void CopyText(char* field, size_t size, std::string_view text);
// A NUL-terminated text of at most size bytes in a field.
std::string FieldText(const char* field, size_t size);
bool SameMac(std::string_view a, std::string_view b);

}  // namespace olvo_sim
