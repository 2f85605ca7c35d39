#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "common/parallel_ender.h"

namespace {

using tessaly::CParallelEnder;
using tessaly::Millis;

// Jobs that wait until opened; shared, so that jobs still waiting when a test's ender goes
// keep what they touch.
struct SGate {
  std::mutex lock;  // guards everything below
  std::condition_variable changed;
  bool open = false;
  int entered = 0;
  int left = 0;
  std::set<std::thread::id> threads;

  std::function<void()> Job() {
    return [this] {
      std::unique_lock hold(lock);
      ++entered;
      threads.insert(std::this_thread::get_id());
      changed.notify_all();
      changed.wait(hold, [this] { return open; });
      ++left;
      changed.notify_all();
    };
  }
  bool WaitFor(int* count, int value) {
    std::unique_lock hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(20), [&] { return *count >= value; });
  }
  void Open() {
    std::lock_guard hold(lock);
    open = true;
    changed.notify_all();
  }
};

CParallelEnder::Deadline In(Millis m) { return std::chrono::steady_clock::now() + m; }

TEST(ParallelEnder, RunsJobsTogetherAwayFromTheCaller) {
  auto gate = std::make_shared<SGate>();
  CParallelEnder ender(Millis(20000), 8);
  for (int i = 0; i < 8; ++i) ender.Run(gate->Job());
  // All eight wait at once: one stuck device does not hold up the others.
  ASSERT_TRUE(gate->WaitFor(&gate->entered, 8));
  EXPECT_FALSE(ender.WaitEndedUntil(In(Millis(10))));
  gate->Open();
  EXPECT_TRUE(ender.WaitEndedUntil(In(Millis(20000))));
  std::lock_guard hold(gate->lock);
  EXPECT_EQ(gate->left, 8);
  EXPECT_EQ(gate->threads.size(), 8u);
  EXPECT_EQ(gate->threads.count(std::this_thread::get_id()), 0u);
}

TEST(ParallelEnder, MoreJobsThanThreadsAllRunAtMostThatManyAtOnce) {
  std::mutex lock;  // guards the counts
  int running = 0, most = 0, done = 0;
  CParallelEnder ender(Millis(20000), 3);
  for (int i = 0; i < 50; ++i) {
    ender.Run([&] {
      {
        std::lock_guard hold(lock);
        most = std::max(most, ++running);
      }
      std::this_thread::yield();
      std::lock_guard hold(lock);
      --running;
      ++done;
    });
  }
  EXPECT_TRUE(ender.WaitEndedUntil(In(Millis(20000))));
  std::lock_guard hold(lock);
  EXPECT_EQ(done, 50);
  EXPECT_LE(most, 3);
}

// Whoever goes waits for stuck endings only up to its bound; the job keeps what it owns.
TEST(ParallelEnder, GoingWaitsOnlyItsBound) {
  auto gate = std::make_shared<SGate>();
  {
    CParallelEnder ender(Millis(50));
    ender.Run([gate, job = gate->Job()] { job(); });
    ASSERT_TRUE(gate->WaitFor(&gate->entered, 1));
  }  // a stuck job would hold this scope forever without the bound
  gate->Open();
  ASSERT_TRUE(gate->WaitFor(&gate->left, 1));
}

TEST(ParallelEnder, ExitWaitFromEnvironment) {
  struct Case {
    const char* value;  // null: unset
    long long ms;
  };
  const Case cases[] = {{nullptr, 3000}, {"250", 250}, {"0", 0}, {"-5", 3000}, {"abc", 3000}, {"", 3000}};
  for (const Case& c : cases) {
    if (c.value) setenv("TESSALY_EXIT_WAIT_MS", c.value, 1);
    else unsetenv("TESSALY_EXIT_WAIT_MS");
    EXPECT_EQ(CParallelEnder::ExitWaitFromEnvironment().count(), c.ms) << (c.value ? c.value : "unset");
  }
  unsetenv("TESSALY_EXIT_WAIT_MS");
}

}  // namespace
