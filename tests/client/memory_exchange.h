// Exchanges run on replies held in memory: what the library sends is captured, the reply is
// read from a buffer.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine.h"
#include "fixtures/fake_appliance.h"
#include "net.h"

namespace memx {

// Keeps every byte sent.
struct Captured : qz::ByteSink {
  std::vector<uint8_t> bytes;
  int send(const void* p, int n) override {
    const auto* b = static_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), b, b + n);
    return n;
  }
};

// Checks the arguments as the export would, then converses with token "tk"; sent receives the
// request bytes.
inline qz::engine::Outcome run_on(const qz::engine::Exchange& x, qz::ByteSource& in, std::vector<qz::engine::Arg> args,
                                  std::vector<uint8_t>* sent = nullptr) {
  Captured out;
  EXPECT_EQ(qz::engine::check_args(x, args), 0);
  const qz::engine::Outcome o = qz::engine::converse(x, "tk", args, in, out);
  if (sent) *sent = out.bytes;
  return o;
}

inline qz::engine::Outcome run_on(const qz::engine::Exchange& x, const fake::Bytes& reply,
                                  std::vector<qz::engine::Arg> args, std::vector<uint8_t>* sent = nullptr) {
  qz::MemorySource in(reply.v);
  return run_on(x, in, std::move(args), sent);
}

}  // namespace memx
