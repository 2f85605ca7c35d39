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

void CWorkQueue::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      std::unique_lock<std::mutex> hold(m_jobsLock);
      m_wake.wait(hold, [this] { return m_stopping || !m_jobs.empty(); });
      if (m_jobs.empty()) return;  // stopping and drained
      job = std::move(m_jobs.front());
      m_jobs.pop_front();
    }
    job();  // no lock held across a device call
  }
}
