// Alarm-state polling and alarm channels of the older build, run by its own threads against
// fake appliances on loopback.
#include <quorvex86.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "alarms.h"
#include "client/qz_test.h"

namespace qztest {
namespace {

// Drives the older build's alarm callbacks with scripted replies and records what arrives. A test
// logs in, scripts command 3 (polled states) or 234 (a channel of pairs), registers a callback and
// then waits on Seen. The callbacks run on the library's threads and append to Seen under its
// lock, waking the waiting test. Since later rounds may keep adding entries, the tests take the
// same lock before they compare.
constexpr int32_t A = 0x01000010, B = 0x02000001;

struct Seen {
  std::mutex lock;  // guards everything below
  std::condition_variable changed;
  std::vector<std::tuple<int32_t, int32_t, int>> states;  // (code, value, flag)
  std::vector<qzclient86_alarm_info> infos;
  std::vector<std::tuple<int, int, int, int>> pairs;  // (id, code, value, user)

  // The predicate runs with the lock held, so the tests' lambdas read the vectors without locking,
  // and must not lock themselves. Returns false if ten seconds pass without it becoming true.
  template <class Pred>
  bool wait(Pred p) {
    std::unique_lock l(lock);
    return changed.wait_for(l, std::chrono::seconds(10), p);
  }
};
// The callbacks get no pointer of the caller's, so they reach the current test's record through
// this global.
Seen* g_seen = nullptr;

void on_state(int code, qzclient86_alarm_info info, int flag) {
  std::lock_guard l(g_seen->lock);
  EXPECT_EQ(code, info.code);
  g_seen->states.emplace_back(info.code, info.value, flag);
  g_seen->infos.push_back(info);
  g_seen->changed.notify_all();
}

void on_pair(int id, int code, int value, int user) {
  std::lock_guard l(g_seen->lock);
  g_seen->pairs.emplace_back(id, code, value, user);
  g_seen->changed.notify_all();
}

Bytes pair(int32_t code, int32_t value) { return be(code).i32(value); }

// Parks the poll thread between its copy of the session list and its pruning, once, until the
// test lets it go. Static: the poll thread may still be leaving it when a test ends.
struct RoundGate {
  std::mutex lock;  // guards the flags
  std::condition_variable changed;
  bool armed = false, parked = false, go = false;
  bool inside = false;  // a round is in park_round
};
RoundGate g_gate;

void park_round() {
  std::unique_lock l(g_gate.lock);
  if (!g_gate.armed) return;
  g_gate.armed = false;
  g_gate.parked = g_gate.inside = true;
  g_gate.changed.notify_all();
  g_gate.changed.wait(l, [] { return g_gate.go; });
  g_gate.inside = false;
  g_gate.changed.notify_all();
}

class LegacyAlarms : public Library {
 protected:
  void SetUp() override {
    g_seen = &m_seen;
    Library::SetUp();
    qzclient_setAlarmInterval(1);  // one round per 50 ms at the tests' time scale
  }
  void TearDown() override {
    release_round();
    qz::legacy::set_round_hook(nullptr);
    Library::TearDown();
    g_seen = nullptr;
  }
  // The next poll round stops after its copy of the sessions; true once it is there.
  static bool park_next_round() {
    std::unique_lock l(g_gate.lock);
    if (!g_gate.changed.wait_for(l, std::chrono::seconds(10), [] { return !g_gate.inside; })) return false;
    g_gate.armed = true;
    g_gate.parked = g_gate.go = false;
    qz::legacy::set_round_hook(park_round);
    return g_gate.changed.wait_for(l, std::chrono::seconds(10), [] { return g_gate.parked; });
  }
  static void release_round() {
    std::lock_guard l(g_gate.lock);
    g_gate.armed = false;
    g_gate.go = true;
    g_gate.changed.notify_all();
  }
  Seen m_seen;
};

TEST_F(LegacyAlarms, ACallbackRegisteredAfterARoundCopiedTheSessionsIsKept) {
  fake::FakeAppliance dev;
  ASSERT_TRUE(park_next_round());
  // Logged in and registered while the round that does not know the session yet is underway.
  const int id = login(dev);
  ASSERT_GE(id, 0);
  dev.on(3, {Expect(head(3)), Send(be(0).i32(1).i32(A).i32(5)), Drain()});
  ASSERT_EQ(qzclient86_setAlarmCallBack(id, on_state), 0);
  release_round();

  ASSERT_TRUE(m_seen.wait([&] { return !m_seen.states.empty(); }));
  std::lock_guard l(m_seen.lock);
  EXPECT_EQ(m_seen.states[0], std::make_tuple(A, 5, 1));
}

TEST_F(LegacyAlarms, PollsReportBegunChangedAndEndedStates) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  ASSERT_GE(id, 0);
  const Bytes both = be(0).i32(2).i32(A).i32(5).i32(B).i32(1);
  dev.on(3, {Expect(head(3)), Send(both), Drain()});
  dev.on(3, {Expect(head(3)), Send(both), Drain()});
  // A changes from 5 to 6 and B is missing, so this poll gives three reports: A 5 ended, B 1
  // ended, A 6 begun. With two from the first poll and none from the second, that makes the five
  // awaited below.
  dev.on(3, {Expect(head(3)), Send(be(0).i32(1).i32(A).i32(6)), Drain()});
  ASSERT_EQ(qzclient86_setAlarmCallBack(id, on_state), 0);
  // An id that belongs to no session is refused with -10.
  EXPECT_EQ(qzclient86_setAlarmCallBack(id + 100, on_state), -10);

  ASSERT_TRUE(m_seen.wait([&] { return m_seen.states.size() >= 5; }));
  // Later polls find the same single state: nothing more is told.
  ASSERT_TRUE(dev.wait_for(3, 6, std::chrono::seconds(10)));
  std::lock_guard l(m_seen.lock);
  const std::vector<std::tuple<int32_t, int32_t, int>> expected = {
      {A, 5, 1}, {B, 1, 1}, {A, 5, 0}, {B, 1, 0}, {A, 6, 1}};
  EXPECT_EQ(m_seen.states, expected);
  // on_state appends to both vectors under one lock, so index i means the same report in each.
  for (size_t i = 0; i < m_seen.infos.size(); ++i) {
    const qzclient86_alarm_info& info = m_seen.infos[i];
    EXPECT_STREQ(info.host, "127.0.0.1");
    EXPECT_STREQ(info.token, "tok-1");
    EXPECT_EQ(info.zero, 0);
    // Only a begun state carries a time; an ended one arrives with year 0.
    const bool began = std::get<2>(m_seen.states[i]) == 1;
    EXPECT_EQ(info.time.year != 0, began) << "report " << i;
  }
  EXPECT_TRUE(dev.mismatches().empty());
}

// The poll's rules, each with an appliance scripted so that breaking the rule shows: the rounds
// are held back while a case is set up, so that every poll of the case follows the script.
TEST_F(LegacyAlarms, DuplicateSessionsArePolledOncePerRound) {
  fake::FakeAppliance dev;
  ASSERT_TRUE(park_next_round());
  const int first = login(dev);
  const int second = login(dev);  // the same token on the same host
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  dev.on(3, {Expect(head(3)), Send(be(0).i32(1).i32(A).i32(5)), Drain()});
  ASSERT_EQ(qzclient86_setAlarmCallBack(first, on_state), 0);
  ASSERT_EQ(qzclient86_setAlarmCallBack(second, on_state), 0);
  release_round();  // this round's copy was taken before the logins
  for (int round = 1; round <= 3; ++round) {
    ASSERT_TRUE(park_next_round());  // the round before has ended
    if (round > 1) {
      EXPECT_EQ(dev.count(3), round - 1) << "after round " << round - 1;
    }
    release_round();
  }
}

TEST_F(LegacyAlarms, AFetchCutAfterItsStatusReportsNothing) {
  fake::FakeAppliance dev;
  ASSERT_TRUE(park_next_round());
  const int id = login(dev);
  ASSERT_GE(id, 0);
  const Bytes both = be(0).i32(2).i32(A).i32(5).i32(B).i32(1);
  dev.on(3, {Expect(head(3)), Send(both), Drain()});
  dev.on(3, {Expect(head(3)), Send(be(0)), Close()});
  dev.on(3, {Expect(head(3)), Send(both), Drain()});
  ASSERT_EQ(qzclient86_setAlarmCallBack(id, on_state), 0);
  release_round();
  ASSERT_TRUE(dev.wait_for(3, 3, std::chrono::seconds(10)));
  ASSERT_TRUE(park_next_round());  // the round of the third fetch has told what it had to
  std::lock_guard l(m_seen.lock);
  const std::vector<std::tuple<int32_t, int32_t, int>> expected = {{A, 5, 1}, {B, 1, 1}};
  EXPECT_EQ(m_seen.states, expected);
}

TEST_F(LegacyAlarms, EndedStatesWaitForASecondKeepAliveOfTheirPoll) {
  fake::FakeAppliance dev;
  ASSERT_TRUE(park_next_round());
  const int id = login(dev);  // its keep-alive answer serves the first
  ASSERT_GE(id, 0);
  dev.on(0, keep_session_answer());                                             // the second poll's first
  dev.on(0, {Expect(be(0)), fake::AnyText(), Expect(be(0)), Send(be(1))});  // and every later one fails
  dev.on(3, {Expect(head(3)), Send(be(0).i32(1).i32(A).i32(5)), Drain()});
  dev.on(3, {Expect(head(3)), Send(be(0).i32(0)), Drain()});
  ASSERT_EQ(qzclient86_setAlarmCallBack(id, on_state), 0);
  release_round();
  ASSERT_TRUE(dev.wait_for(0, 4, std::chrono::seconds(10)));  // the third fails, the fourth stops its poll
  ASSERT_TRUE(park_next_round());
  EXPECT_EQ(dev.count(3), 2);
  std::lock_guard l(m_seen.lock);
  const std::vector<std::tuple<int32_t, int32_t, int>> expected = {{A, 5, 1}};
  EXPECT_EQ(m_seen.states, expected);
}

TEST_F(LegacyAlarms, ChannelPairsReachEverySessionOfTheHostButKeepAlivesDoNot) {
  fake::FakeAppliance dev;
  const int first = login(dev, "tok-1");
  const int second = login(dev, "tok-2");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  // Only (-1, -1) is a keep-alive: a pair with one -1 is an alarm like any other.
  dev.on(234, {Expect(be(234)), fake::AnyText(), Send(be(0)), Send(pair(-1, -1)), Send(pair(7, 70)), Send(pair(-1, -1)),
               Send(pair(-1, -1)), Send(pair(8, 80)), Send(pair(7, -1)), Send(pair(-1, 5)), Silence(1000)});
  ASSERT_EQ(qzclient86_setNvrAlarmCallBack(first, on_pair, 11), 0);
  ASSERT_EQ(qzclient86_setNvrAlarmCallBack(second, on_pair, 22), 0);

  ASSERT_TRUE(m_seen.wait([&] { return m_seen.pairs.size() >= 8; }));
  {
    std::lock_guard l(m_seen.lock);
    const std::vector<std::tuple<int, int, int, int>> expected = {
        {first, 7, 70, 11}, {second, 7, 70, 22}, {first, 8, 80, 11}, {second, 8, 80, 22},
        {first, 7, -1, 11}, {second, 7, -1, 22}, {first, -1, 5, 11}, {second, -1, 5, 22}};
    EXPECT_EQ(std::vector(m_seen.pairs.begin(), m_seen.pairs.begin() + 8), expected);
  }
  // One channel for the host, referred to by both sessions once a round has seen both.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (qz::legacy::channel_references("127.0.0.1") != 2 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(qz::legacy::channel_references("127.0.0.1"), 2);
  EXPECT_EQ(qz::legacy::channel_count(), 1);
}

TEST_F(LegacyAlarms, AClosedChannelIsReopenedAndDoesNotStopTheOthers) {
  // Two loopback addresses make these two separate hosts, each with its own channel.
  fake::FakeAppliance closing("127.0.0.1");
  fake::FakeAppliance streaming("127.0.0.2");
  const int a = login(closing, "tok-a");
  const int b = login(streaming, "tok-b");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  closing.on(234, {Expect(be(234)), fake::AnyText(), Send(be(0)), Close()});
  streaming.on(234, {Expect(be(234)), fake::AnyText(), Send(be(0)), Send(pair(1, 10)), Send(pair(-1, -1)), Send(pair(2, 20)),
                     Send(pair(3, 30)), Silence(1000)});
  ASSERT_EQ(qzclient86_setNvrAlarmCallBack(a, on_pair, 1), 0);
  ASSERT_EQ(qzclient86_setNvrAlarmCallBack(b, on_pair, 2), 0);

  ASSERT_TRUE(m_seen.wait([&] { return m_seen.pairs.size() >= 3; }));
  ASSERT_TRUE(closing.wait_for(234, 3, std::chrono::seconds(10)));  // closed, freed, opened again
  std::lock_guard l(m_seen.lock);
  const std::vector<std::tuple<int, int, int, int>> expected = {{b, 1, 10, 2}, {b, 2, 20, 2}, {b, 3, 30, 2}};
  EXPECT_EQ(std::vector(m_seen.pairs.begin(), m_seen.pairs.begin() + 3), expected);
}

TEST_F(LegacyAlarms, ARefusedChannelTokenInvalidatesTheSession) {
  fake::FakeAppliance dev;
  const int id = login(dev);
  ASSERT_GE(id, 0);
  dev.on(234, {Expect(be(234)), fake::AnyText(), Send(be(-10)), Drain()});
  ASSERT_EQ(qzclient86_setNvrAlarmCallBack(id, on_pair, 5), 0);
  ASSERT_TRUE(dev.wait_for(234, 1, std::chrono::seconds(10)));
  // Invalid, then freed by the next round: its id no longer resolves.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Registering again doubles as the probe: it returns 0 while the id still resolves and -10 once
  // the session is gone.
  while (qzclient86_setNvrAlarmCallBack(id, on_pair, 5) == 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(qzclient86_setNvrAlarmCallBack(id, on_pair, 5), -10);
  EXPECT_EQ(qz::legacy::channel_count(), 0);
}

}  // namespace
}  // namespace qztest
