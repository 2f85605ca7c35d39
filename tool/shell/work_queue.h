// Runs the device calls of the main window away from the UI thread: logins one at a time in
// order, logouts each at once beside the others, since one unreachable device must cost its own
// time-out only. The inline form runs each job at once, for tests.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "common/parallel_ender.h"

class CWorkQueue {
 public:
  using Deadline = tessaly::CParallelEnder::Deadline;

  explicit CWorkQueue(bool threaded);
  // Finishes the jobs already queued, then joins; waits for endings a bounded time only.
  ~CWorkQueue();
  CWorkQueue(const CWorkQueue&) = delete;
  CWorkQueue& operator=(const CWorkQueue&) = delete;

  // In order, one at a time.
  void Run(std::function<void()> job);
  // An ending (a logout): started at once on a thread of its own, in no order with the rest.
  void End(std::function<void()> job);
  // Closing: queued jobs not yet begun are dropped; true once the job under way and every
  // ending are over, waiting at most until deadline.
  bool CloseBy(Deadline deadline);

 private:
  void Loop();

  std::mutex m_jobsLock;  // guards m_jobs, m_busy and m_stopping
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_jobs;
  bool m_busy = false;  // a job is under way
  bool m_stopping = false;
  bool m_threaded;
  std::thread m_thread;
  // Waits, as it goes, a bounded time for endings still under way; those run on alone.
  tessaly::CParallelEnder m_endings;
};
