// The hand-written exchanges of the health catalogue, socket-free, for the exports and the fuzz target.
#pragma once

#include <array>

#include "engine.h"
#include "pushback.h"

namespace qz {

// One (buffer of 72-byte entries, capacity in entries) pair of the fan and temperature reader.
struct FanTempPair {
  uint8_t* buffer = nullptr;
  int* capacity = nullptr;
  bool selected() const { return buffer && capacity && *capacity > 0; }
};
using FanTempPairs = std::array<FanTempPair, 6>;

// The selection word of the request: the pairs asked for, in the device's bits.
int32_t fantemp_mask(const FanTempPairs& pairs);
// Command 616: six sections of entries; only the selected pairs' buffers and capacities are
// written, entries are read one at a time, and a negative, too large or cut count gives -1.
engine::Outcome fantemp_converse(const char* token, ByteSource& in, ByteSink& out, const FanTempPairs& pairs);

// The request part of a resource-log download (301, or 304 with its type after the status).
PushReply resource_log_converse(const char* token, ByteSource& in, ByteSink& out, int32_t cmd, const int32_t* type);

}  // namespace qz
