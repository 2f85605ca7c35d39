#include "system_errors.h"

#include <cstring>

namespace qz {

FetchedErrors fetch_errors_converse(ByteSource& in, ByteSink& out, const char* token) {
  FetchedErrors f;
  Request req;
  req.i32(3).str(token).send_to(out);
  int32_t status = 0;
  // Without its whole status the count cannot be read: a silent device is no device without errors.
  if (recv_int32(in, status) != 4) {
    f.result = -101;
    return f;
  }
  if (status == -10) {
    f.result = -10;
    return f;
  }
  // A reply cut in its count or records reports nothing either.
  int32_t n = 0;
  if (recv_int32(in, n) != 4) {
    f.result = -101;
    return f;
  }
  if (n < 0) {
    f.result = n;
    return f;
  }
  if (n > 512) n = 512;
  f.records.resize(static_cast<size_t>(n));
  for (auto& r : f.records) {
    if (recv_all(in, r.bytes, sizeof r.bytes) != static_cast<int>(sizeof r.bytes)) {
      f.records.clear();
      f.result = -101;
      return f;
    }
  }
  f.result = n;
  return f;
}

}  // namespace qz
