// Ends things that may wait on the network (logouts, device objects that log out as they go)
// away from the caller's thread, several at once, so that an unreachable device costs its own
// time-out only. Whoever goes waits for them at most a bounded time.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "common/clock.h"

namespace tessaly {

class CParallelEnder {
 public:
  using Deadline = std::chrono::steady_clock::time_point;

  // exitWait: how long the destructor waits for jobs still running; the rest run on alone.
  explicit CParallelEnder(Millis exitWait = ExitWaitFromEnvironment(), int maxThreads = 32);
  ~CParallelEnder();
  CParallelEnder(const CParallelEnder&) = delete;
  CParallelEnder& operator=(const CParallelEnder&) = delete;

  // Runs job on a thread of the ender; what the job owns goes with it there.
  void Run(std::function<void()> job);
  // True once every job handed in has ended; waits at most until deadline.
  bool WaitEndedUntil(Deadline deadline) const;

  // TESSALY_EXIT_WAIT_MS, default 3000: the longest a closing window waits for its endings.
  static Millis ExitWaitFromEnvironment();

 private:
  struct SShared;
  static void Drain(const std::shared_ptr<SShared>& shared);

  const Millis m_exitWait;
  const int m_maxThreads;
  // Shared with the threads, which outlive the ender when it stops waiting for them.
  std::shared_ptr<SShared> m_shared;
};

}  // namespace tessaly
