#include "shell/address_walk.h"

CAddressWalker::~CAddressWalker() {
  m_stop = true;
  Join();
}

void CAddressWalker::Join() {
  if (m_worker.joinable()) m_worker.join();
}

void CAddressWalker::Start(std::vector<std::string> addresses, size_t wanted, Progress progress, Done done) {
  Cancel();
  Join();  // the walk before ends after its current probe
  m_stop = false;
  m_progress = std::move(progress);
  m_done = std::move(done);
  {
    std::lock_guard<std::mutex> hold(m_finishLock);
    m_finished = false;
  }
  m_worker = std::thread(&CAddressWalker::Walk, this, m_generation, std::move(addresses), wanted);
}

void CAddressWalker::Cancel() {
  ++m_generation;
  m_progress = nullptr;
  m_done = nullptr;
  m_stop = true;
}

bool CAddressWalker::EndBy(Deadline deadline) {
  Cancel();
  std::unique_lock<std::mutex> hold(m_finishLock);
  if (!m_finishedWake.wait_until(hold, deadline, [this] { return m_finished; })) return false;
  hold.unlock();
  Join();
  return true;
}

void CAddressWalker::Walk(unsigned generation, std::vector<std::string> addresses, size_t wanted) {
  std::vector<std::string> free;
  const size_t total = addresses.size();
  for (size_t i = 0; i < total && free.size() < wanted && !m_stop; ++i) {
    if (!m_probe(addresses[i])) free.push_back(addresses[i]);
    m_post([this, generation, done = i + 1, total] {
      if (generation == m_generation && m_progress) m_progress(done, total);
    });
  }
  if (!m_stop) {
    m_post([this, generation, free] {
      if (generation != m_generation || !m_done) return;
      Done done = std::move(m_done);
      m_done = nullptr;
      m_progress = nullptr;
      done(free);
    });
  }
  std::lock_guard<std::mutex> hold(m_finishLock);
  m_finished = true;
  m_finishedWake.notify_all();
}
