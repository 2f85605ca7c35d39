#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>

#include "fixtures/gate.h"
#include "shell/address_walk.h"

namespace {

using namespace std::chrono_literals;

// The UI thread of the test: posted calls wait here until the test runs them.
class CPostQueue {
 public:
  void Post(std::function<void()> call) {
    std::lock_guard hold(m_lock);
    m_calls.push_back(std::move(call));
    m_wake.notify_all();
  }
  // Runs posted calls until done() holds; false after a few seconds without it.
  bool RunUntil(const std::function<bool()>& done) {
    // One deadline covers the whole run, not each wait, so a steady flow of calls does not extend
    // a wait on an empty queue.
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (!done()) {
      std::function<void()> call;
      {
        std::unique_lock hold(m_lock);
        if (!m_wake.wait_until(hold, limit, [this] { return !m_calls.empty(); })) return false;
        call = std::move(m_calls.front());
        m_calls.pop_front();
      }
      // Runs with m_lock released: the mutex is not recursive, so a call that posts another one
      // would otherwise deadlock.
      call();
    }
    return true;
  }
  // Runs what is queued now and returns without waiting for more, so the poster must have finished
  // if nothing may be missed.
  void RunAll() {
    for (;;) {
      std::function<void()> call;
      {
        std::lock_guard hold(m_lock);
        if (m_calls.empty()) return;
        call = std::move(m_calls.front());
        m_calls.pop_front();
      }
      call();
    }
  }

 private:
  std::mutex m_lock;  // guards m_calls
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_calls;
};

struct Probes {
  std::set<std::string> answering;
  std::mutex lock;  // guards probed
  std::vector<std::string> probed;
  bool operator()(const std::string& a) {
    std::lock_guard hold(lock);
    probed.push_back(a);
    return answering.count(a) > 0;
  }
};

TEST(AddressWalk, FindsFreeAddressesInOrderAndStopsWhenItHasEnough) {
  CPostQueue ui;
  Probes probes;
  probes.answering = {"10.0.0.2", "10.0.0.4"};
  // Goes through a reference because Probes holds a mutex and cannot be copied, and the test reads
  // probed afterwards.
  CAddressWalker walker([&](const std::string& a) { return probes(a); },
                        [&](std::function<void()> c) { ui.Post(std::move(c)); });
  const std::vector<std::string> range{"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6"};
  std::vector<std::pair<size_t, size_t>> progress;
  std::optional<std::vector<std::string>> result;
  walker.Start(range, 3, [&](size_t d, size_t t) { progress.emplace_back(d, t); },
               [&](const std::vector<std::string>& free) { result = free; });
  EXPECT_TRUE(walker.Busy());
  ASSERT_TRUE(ui.RunUntil([&] { return result.has_value(); }));
  EXPECT_EQ(*result, (std::vector<std::string>{"10.0.0.1", "10.0.0.3", "10.0.0.5"}));
  EXPECT_EQ(probes.probed.size(), 5u);  // 10.0.0.6 was not needed
  ASSERT_EQ(progress.size(), 5u);
  // Five of six addresses were probed: .1, .3 and .5 are free, and the third hit ends the walk
  // before the total is reached.
  EXPECT_EQ(progress.back(), (std::pair<size_t, size_t>{5, 6}));
  EXPECT_FALSE(walker.Busy());
}

// A second request while one probes is neither dropped nor run beside it: it waits its turn,
// and each reports to whoever asked.
TEST(AddressWalk, AWalkAskedForWhileOneRunsWaitsItsTurn) {
  CPostQueue ui;
  CGate gate;
  Probes probes;
  probes.answering = {"10.0.0.2"};
  CAddressWalker walker(
      [&](const std::string& a) {
        const bool taken = probes(a);
        if (a == "10.0.0.1") gate.Pass();
        return taken;
      },
      [&](std::function<void()> c) { ui.Post(std::move(c)); });
  std::vector<std::pair<std::string, std::vector<std::string>>> reports;
  walker.Start({"10.0.0.1"}, 1, nullptr, [&](const std::vector<std::string>& f) { reports.emplace_back("manual", f); });
  ASSERT_TRUE(gate.WaitFor(1));
  std::vector<size_t> progress;
  walker.Start({"10.0.0.2", "10.0.0.3"}, 1, [&](size_t d, size_t) { progress.push_back(d); },
               [&](const std::vector<std::string>& f) { reports.emplace_back("range", f); });
  ui.RunAll();
  {
    std::lock_guard hold(probes.lock);
    EXPECT_EQ(probes.probed, std::vector<std::string>{"10.0.0.1"});  // the second waits
  }
  gate.Open();
  ASSERT_TRUE(ui.RunUntil([&] { return reports.size() == 2; }));
  EXPECT_EQ(reports[0], (std::pair<std::string, std::vector<std::string>>{"manual", {"10.0.0.1"}}));
  EXPECT_EQ(reports[1], (std::pair<std::string, std::vector<std::string>>{"range", {"10.0.0.3"}}));
  EXPECT_EQ(progress, (std::vector<size_t>{1, 2}));
  EXPECT_FALSE(walker.Busy());
}

TEST(AddressWalk, CancellingAWaitingWalkLeavesTheRunningOne) {
  CPostQueue ui;
  CAddressWalker walker([](const std::string&) { return false; },
                        [&](std::function<void()> c) { ui.Post(std::move(c)); });
  std::vector<std::string> reported;
  walker.Start({"10.0.0.1"}, 1, nullptr, [&](const std::vector<std::string>&) { reported.push_back("first"); });
  const unsigned second =
      walker.Start({"10.0.0.2"}, 1, nullptr, [&](const std::vector<std::string>&) { reported.push_back("second"); });
  walker.Cancel(second);
  ASSERT_TRUE(ui.RunUntil([&] { return !walker.Busy(); }));
  ui.RunAll();
  EXPECT_EQ(reported, std::vector<std::string>{"first"});
}

TEST(AddressWalk, ANewWalkNeverWaitsForTheOneItCancelledWhichReportsNothing) {
  CPostQueue ui;
  CGate gate;
  CAddressWalker walker(
      [&](const std::string& a) {
        if (a == "10.0.0.1") gate.Pass();  // a probe that takes its time
        return false;
      },
      [&](std::function<void()> c) { ui.Post(std::move(c)); });
  bool firstReported = false;
  const unsigned first = walker.Start({"10.0.0.1", "10.0.0.2"}, 2, [&](size_t, size_t) { firstReported = true; },
                                      [&](const std::vector<std::string>&) { firstReported = true; });
  ASSERT_TRUE(gate.WaitFor(1));
  walker.Cancel(first);
  std::optional<std::vector<std::string>> result;
  walker.Start({"10.0.0.9"}, 1, nullptr, [&](const std::vector<std::string>& free) { result = free; });
  ASSERT_TRUE(ui.RunUntil([&] { return result.has_value(); }));  // while the first still probes
  EXPECT_EQ(*result, (std::vector<std::string>{"10.0.0.9"}));
  EXPECT_FALSE(walker.EndBy(std::chrono::steady_clock::now() + 50ms));
  gate.Open();
  EXPECT_TRUE(walker.EndBy(std::chrono::steady_clock::now() + 20s));
  ui.RunAll();
  EXPECT_FALSE(firstReported);
}

}  // namespace
