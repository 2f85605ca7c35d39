#pragma once

#include <memory>
#include <vector>

#include "net.h"

namespace qz {

struct FetchedErrors {
  int result = 0;  // count n (0..512), -101, -10 (token rejected) or the device's negative count
  std::vector<qzclient_error_record> records;
};

// The socket-free part of command 3: sends the head, reads status, count and records.
FetchedErrors fetch_errors_converse(ByteSource& in, ByteSink& out, const char* token);

}  // namespace qz
