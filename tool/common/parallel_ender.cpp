#include "common/parallel_ender.h"

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace tessaly {

struct CParallelEnder::SShared {
  std::mutex jobsLock;  // guards jobs, threads and unfinished
  std::condition_variable ended;
  std::deque<std::function<void()>> jobs;
  int threads = 0;     // threads draining jobs
  int unfinished = 0;  // jobs handed in and not yet ended
};

CParallelEnder::CParallelEnder(Millis exitWait, int maxThreads)
    : m_exitWait(exitWait), m_maxThreads(maxThreads < 1 ? 1 : maxThreads), m_shared(std::make_shared<SShared>()) {}

CParallelEnder::~CParallelEnder() { WaitEndedUntil(std::chrono::steady_clock::now() + m_exitWait); }

Millis CParallelEnder::ExitWaitFromEnvironment() {
  const char* text = std::getenv("TESSALY_EXIT_WAIT_MS");
  if (!text || !*text) return Millis(3000);
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (*end != '\0' || value < 0) return Millis(3000);
  return Millis(value);
}

void CParallelEnder::Run(std::function<void()> job) {
  if (!job) return;
  bool startThread = false;
  {
    std::lock_guard hold(m_shared->jobsLock);
    m_shared->jobs.push_back(std::move(job));
    ++m_shared->unfinished;
    if (m_shared->threads < m_maxThreads) {
      ++m_shared->threads;
      startThread = true;
    }
  }
  if (!startThread) return;
  try {
    // Detached: a thread stuck on a dead device must not hold up whoever goes.
    std::thread([shared = m_shared] { Drain(shared); }).detach();
  } catch (const std::system_error&) {
    bool alone = false;
    {
      std::lock_guard hold(m_shared->jobsLock);
      alone = --m_shared->threads == 0;
      if (alone) ++m_shared->threads;
    }
    // Only when no thread can be had at all does the caller do the work itself.
    if (alone) Drain(m_shared);
  }
}

void CParallelEnder::Drain(const std::shared_ptr<SShared>& shared) {
  std::unique_lock hold(shared->jobsLock);
  while (!shared->jobs.empty()) {
    std::function<void()> job = std::move(shared->jobs.front());
    shared->jobs.pop_front();
    hold.unlock();
    job();
    job = nullptr;  // what it owned ends here, on this thread
    hold.lock();
    --shared->unfinished;
    shared->ended.notify_all();
  }
  --shared->threads;
  shared->ended.notify_all();
}

bool CParallelEnder::WaitEndedUntil(Deadline deadline) const {
  std::unique_lock hold(m_shared->jobsLock);
  return m_shared->ended.wait_until(hold, deadline, [this] { return m_shared->unfinished == 0; });
}

}  // namespace tessaly
