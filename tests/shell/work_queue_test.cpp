#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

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

TEST(WorkQueue, InlineRunsAtOnce) {
  CWorkQueue queue(false);
  int runs = 0;
  queue.Run([&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

}  // namespace
