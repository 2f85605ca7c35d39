/*
 * Feeds one worker thread from a locked deque and hands endings to a separate ender; when not
 * threaded, both kinds run in the caller. Run wakes Loop, which takes jobs from the front. CloseBy
 * clears the deque, then waits for the worker and for the endings against the same deadline.
 */
#include "shell/work_queue.h"

CWorkQueue::CWorkQueue(bool threaded) : m_threaded(threaded) {
  if (m_threaded) m_thread = std::thread([this] { Loop(); });
}

CWorkQueue::~CWorkQueue() {
  if (!m_threaded) return;
  {
    std::lock_guard<std::mutex> hold(m_jobsLock);
    m_stopping = true;
  }
  m_wake.notify_all();
  m_thread.join();
}

void CWorkQueue::Run(std::function<void()> job) {
  if (!m_threaded) {
    job();
    return;
  }
  {
    std::lock_guard<std::mutex> hold(m_jobsLock);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_one();
}

void CWorkQueue::End(std::function<void()> job) {
  if (!m_threaded) {
    job();
    return;
  }
  m_endings.Run(std::move(job));
}

bool CWorkQueue::CloseBy(Deadline deadline) {
  if (!m_threaded) return true;
  {
    std::unique_lock<std::mutex> hold(m_jobsLock);
    m_jobs.clear();
    if (!m_idle.wait_until(hold, deadline, [this] { return !m_busy; })) return false;
  }
  return m_endings.WaitEndedUntil(deadline);
}

void CWorkQueue::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> hold(m_jobsLock);
      m_busy = false;
      m_idle.notify_all();
      m_wake.wait(hold, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_jobs.empty()) return;  // stopping and drained
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
      // Set under the same lock as the pop, so CloseBy cannot take the worker for idle once a job
      // has left the queue.
      m_busy = true;
    }
    job();  // no lock held across a device call
  }
}
