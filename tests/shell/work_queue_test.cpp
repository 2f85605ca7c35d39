/*
 * Tests the work queue in its two modes. Built with true, it runs jobs in order on other threads,
 * finishes them before its destructor returns, and lets End jobs proceed beside a Run job that is
 * still blocked. Built with false, it runs the job inside Run itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "fixtures/gate.h"
#include "shell/work_queue.h"

namespace {

TEST(WorkQueue, ThreadedRunsInOrderOffTheCallerAndDrainsOnDestruction) {
  std::mutex seenLock;  // guards seen and threads
  std::vector<int> seen;
  std::vector<std::thread::id> threads;
  {
    CWorkQueue queue(true);
    for (int i = 0; i < 20; ++i) {
      queue.Run([&, i] {
        std::lock_guard<std::mutex> hold(seenLock);
        seen.push_back(i);
        threads.push_back(std::this_thread::get_id());
      });
    }
  }
  ASSERT_EQ(seen.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], i);
  for (const auto& id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

// Endings do not queue behind a login under way; closing drops the jobs not yet begun and waits
// for the rest until its deadline only.
TEST(WorkQueue, EndingsRunTogetherAndClosingDropsJobsNotBegun) {
  CGate gate;
  std::atomic<int> laterRuns{0};
  // Declared after gate and laterRuns, so it is destroyed before the objects its jobs refer to.
  CWorkQueue queue(true);
  queue.Run([&gate] { gate.Pass(); });
  ASSERT_TRUE(gate.WaitFor(1));
  queue.Run([&laterRuns] { ++laterRuns; });
  for (int i = 0; i < 3; ++i) queue.End([&gate] { gate.Pass(); });
  // Four jobs inside at once: the held Run job plus three endings.
  ASSERT_TRUE(gate.WaitFor(4));
  // All four are still held, so the 50 ms deadline must pass.
  EXPECT_FALSE(queue.CloseBy(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  gate.Open();
  EXPECT_TRUE(queue.CloseBy(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  EXPECT_EQ(gate.WaitPassed(4), true);
  EXPECT_EQ(laterRuns.load(), 0);
}

TEST(WorkQueue, InlineRunsAtOnce) {
  CWorkQueue queue(false);
  int runs = 0;
  queue.Run([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
