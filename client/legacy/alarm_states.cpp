/*
 * Fetches an appliance's alarm table over a byte stream and compares two such tables to find which
 * alarms ended or began.
 */
#include "alarm_states.h"

#include <algorithm>
#include <new>

#include "engine.h"

namespace qz {
namespace {

int32_t category(int32_t code) { return static_cast<int32_t>(static_cast<uint32_t>(code) & 0xFF000000u); }

bool has_equal(std::span<const AlarmState> table, const AlarmState& e) {
  // The first entry of the same category decides, so a value going from 5 to 7 yields two reports:
  // 5 ended, 7 began.
  for (const AlarmState& x : table)
    if (category(x.code) == category(e.code)) return x == e;
  return false;
}

}  // namespace

std::vector<AlarmReport> alarm_changes(std::span<const AlarmState> before, std::span<const AlarmState> now) {
  std::vector<AlarmReport> out;
  for (const AlarmState& e : before)
    if (!has_equal(now, e)) out.push_back({e, 0});
  for (const AlarmState& e : now)
    if (!has_equal(before, e)) out.push_back({e, 1});
  return out;
}

FetchedStates fetch_states_converse(ByteSource& in, ByteSink& out, const char* token) {
  Request().i32(3).str(token).send_to(out);
  engine::Outcome o;
  int32_t status = 0;
  if (!engine::read_status(in, status, o)) return {o.rejected ? -10 : o.result, {}};
  int32_t n = 0;
  if (recv_int32(in, n) != 4) return {-101, {}};
  // Must precede the cast to size_t below, which would make a negative count huge.
  if (n < 0) return {n, {}};
  FetchedStates f;
  // A hostile count never grows the table past what the older appliances can hold.
  const int kept = std::min(n, kAlarmStatesMax);
  try {
    f.states.resize(static_cast<size_t>(kept));
  } catch (const std::bad_alloc&) {
    return {-17, {}};
  }
  for (AlarmState& s : f.states) {
    // One short read drops the whole table, so missing entries never pass for ended alarms.
    if (recv_int32(in, s.code) != 4 || recv_int32(in, s.value) != 4) return {-101, {}};
  }
  // For a count of 600 this is 512, and 88 pairs stay unread in the stream.
  f.result = kept;
  return f;
}

}  // namespace qz
