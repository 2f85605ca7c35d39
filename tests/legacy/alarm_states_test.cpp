// Change detection between two polls of alarm states, and the bounded fetch of command 3.
#include <gtest/gtest.h>

#include <vector>

#include "alarm_states.h"
#include "net.h"

namespace {

using qz::AlarmReport;
using qz::AlarmState;

// Exercises the comparison of two alarm-state tables and the decoding of a state reply, both in
// memory with no connection. The first test hands pairs of tables to alarm_changes and compares
// the whole report list, order included. The second builds replies with reply, plays them from a
// MemorySource while Sink swallows the request, and checks the result and the decoded states.
constexpr int32_t A = 0x01000010, A2 = 0x01000020, B = 0x02000001;

TEST(AlarmChanges, ReportsEndedFirstThenBegun) {
  struct Row {
    const char* what;
    std::vector<AlarmState> before, now;
    std::vector<AlarmReport> reports;
  };
  const Row rows[] = {
      {"first poll reports every state", {}, {{A, 5}, {B, 1}}, {{{A, 5}, 1}, {{B, 1}, 1}}},
      {"same states report nothing", {{A, 5}, {B, 1}}, {{A, 5}, {B, 1}}, {}},
      {"changed value and an ended state", {{A, 5}, {B, 1}}, {{A, 6}}, {{{A, 5}, 0}, {{B, 1}, 0}, {{A, 6}, 1}}},
      {"other code of the same category", {{A, 5}}, {{A2, 5}}, {{{A, 5}, 0}, {{A2, 5}, 1}}},
      {"order of the tables does not matter", {{A, 5}, {B, 1}}, {{B, 1}, {A, 5}}, {}},
      {"everything ended", {{A, 5}, {B, 1}}, {}, {{{A, 5}, 0}, {{B, 1}, 0}}},
      // Entries match the first of their category in the other table only.
      {"second entry of a category", {{A, 5}}, {{A2, 1}, {A, 5}}, {{{A, 5}, 0}, {{A2, 1}, 1}}},
  };
  for (const Row& r : rows) EXPECT_EQ(qz::alarm_changes(r.before, r.now), r.reports) << r.what;
}

// The announced count and the number of pairs written are independent, so a row can promise more
// than it delivers: reply(0, 1 << 30, 3) is 8 header bytes and 24 bytes of pairs.
std::vector<uint8_t> reply(int32_t status, int32_t count, int pairs) {
  std::vector<uint8_t> b;
  auto put = [&](int32_t v) {
    // Shifting the unsigned value keeps negative numbers well defined: -7 goes out as FF FF FF F9.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (24 - 8 * i)));  // network order
  };
  put(status);
  put(count);
  for (int i = 0; i < pairs; ++i) {
    put(0x01000000 + i);
    put(i);
  }
  return b;
}

class Sink final : public qz::ByteSink {
 public:
  // Reports the full length as sent, so the request never fails and the result depends on the
  // reply alone.
  int send(const void*, int len) override { return len; }
};

TEST(FetchStates, CountsAreBoundedAndFailuresTold) {
  struct Row {
    const char* what;
    std::vector<uint8_t> bytes;
    int result;
  };
  const Row rows[] = {
      {"two pairs", reply(0, 2, 2), 2},
      {"none", reply(0, 0, 0), 0},
      {"device's negative count", reply(0, -7, 0), -7},
      {"token refused", reply(-10, 0, 0), -10},
      {"more than the table holds", reply(0, 600, 600), 512},
      {"hostile count, bytes missing", reply(0, 1 << 30, 3), -101},
      {"cut in a pair", [] { auto b = reply(0, 2, 2); b.resize(b.size() - 2); return b; }(), -101},
      {"no count", [] { auto b = reply(0, 0, 0); b.resize(4); return b; }(), -101},
      {"closed before the status", {}, -101},
      {"closed inside the status", {0, 0}, -101},
  };
  for (const Row& r : rows) {
    qz::MemorySource in(r.bytes);
    Sink out;
    const qz::FetchedStates f = qz::fetch_states_converse(in, out, "tok");
    EXPECT_EQ(f.result, r.result) << r.what;
    if (f.result >= 0) {
      EXPECT_EQ(f.states.size(), static_cast<size_t>(f.result)) << r.what;
      if (f.result > 1) {
        EXPECT_EQ(f.states[1].code, 0x01000001) << r.what;
        EXPECT_EQ(f.states[1].value, 1) << r.what;
      }
    }
  }
}

}  // namespace
