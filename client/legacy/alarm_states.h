// Active alarm states of one appliance and what changed between two polls.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "net.h"

namespace qz {

struct AlarmState {
  int32_t code = 0;
  int32_t value = 0;
  bool operator==(const AlarmState&) const = default;
};

struct AlarmReport {
  AlarmState state;
  int flag = 0;  // 0 ended or replaced (old values), 1 began or changed (new values)
  bool operator==(const AlarmReport&) const = default;
};

constexpr int kAlarmStatesMax = 512;

// Entries match by category (the code's top byte), the first of that category in the other
// table: old entries without an equal match come first with flag 0, then new ones with flag 1.
std::vector<AlarmReport> alarm_changes(std::span<const AlarmState> before, std::span<const AlarmState> now);

struct FetchedStates {
  int result = 0;  // count kept, -101, -10, -17 or the device's negative count
  std::vector<AlarmState> states;
};
// Command 3 of the older protocol: status, count, then (code, value) pairs; at most 512 kept.
FetchedStates fetch_states_converse(ByteSource& in, ByteSink& out, const char* token);

}  // namespace qz
