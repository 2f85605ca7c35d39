// Runs the device calls of the main window (logins, logouts) away from the UI thread, one at
// a time in order. The inline form runs each job at once, for tests.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class CWorkQueue {
 public:
  explicit CWorkQueue(bool threaded);
  // Finishes the jobs already queued, then joins.
  ~CWorkQueue();
  CWorkQueue(const CWorkQueue&) = delete;
  CWorkQueue& operator=(const CWorkQueue&) = delete;

  void Run(std::function<void()> job);

 private:
  void Loop();

  std::mutex m_jobsLock;  // guards m_jobs and m_stopping
  std::condition_variable m_wake;
  std::deque<std::function<void()>> m_jobs;
  bool m_stopping = false;
  bool m_threaded;
  std::thread m_thread;
};
