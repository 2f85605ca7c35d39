#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "net.h"
#include "sessions.h"

namespace qz {

struct FetchedErrors {
  int result = 0;  // count n (0..512), -101 (no whole status, or a reply cut after it), -10 (token rejected) or the device's negative count
  std::vector<qzclient_error_record> records;
};

// The socket-free part of command 3: sends the head, reads status, count and records.
FetchedErrors fetch_errors_converse(ByteSource& in, ByteSink& out, const char* token);

// Hands the caller's callback one error block: the session's server and token, then `count`
// slots that `fill` writes (each build has its own slot layout). -17 when the block cannot be had.
template <class Slot, class Fill>
int deliver_error_block(const SessionRef& s, size_t count, qzclient_block_callback callback, Fill fill) {
  const size_t size = sizeof(qzclient_error_block) + sizeof(Slot) * count;
  std::vector<uint8_t> mem;
  try {
    mem.resize(size);
  } catch (const std::bad_alloc&) {
    return -17;
  }
  auto* block = reinterpret_cast<qzclient_error_block*>(mem.data());
  std::memcpy(block->server, s.server, std::min<size_t>(std::strlen(s.server), sizeof block->server));
  std::memcpy(block->token, s.token, std::min<size_t>(std::strlen(s.token), sizeof block->token));
  block->count = static_cast<int32_t>(count);
  fill(reinterpret_cast<Slot*>(mem.data() + sizeof(qzclient_error_block)));
  callback(block, static_cast<int>(size));
  return 0;
}

}  // namespace qz
