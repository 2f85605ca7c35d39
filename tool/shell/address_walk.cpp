/*
 * Runs each walk on its own thread and brings its results back as posted calls. Cancelling does
 * not wait: it raises the stop flags and the generation number, so calls already posted find
 * another generation and do nothing. A worker sets its finished flag as its last step, after which
 * Reap can join it without a long wait.
 */
#include "shell/address_walk.h"

#include <algorithm>

CAddressWalker::~CAddressWalker() {
  for (auto& walk : m_walks) walk->stop = true;
  Reap(true);
}

void CAddressWalker::Reap(bool all) {
  std::vector<std::unique_ptr<SWalk>> ended;
  {
    std::lock_guard<std::mutex> hold(m_workersLock);
    auto keep = std::stable_partition(m_walks.begin(), m_walks.end(),
                                      [all](const std::unique_ptr<SWalk>& w) { return !all && !w->finished; });
    std::move(keep, m_walks.end(), std::back_inserter(ended));
    m_walks.erase(keep, m_walks.end());
  }
  // Joined outside the lock, because a worker takes the same lock to set finished; joining while
  // holding it could deadlock.
  for (auto& walk : ended) {
    if (walk->worker.joinable()) walk->worker.join();
  }
}

void CAddressWalker::Start(std::vector<std::string> addresses, size_t wanted, Progress progress, Done done) {
  Cancel();
  Reap(false);
  m_progress = std::move(progress);
  m_done = std::move(done);
  auto walk = std::make_unique<SWalk>();
  // The reference stays good when m_walks grows or is partitioned: the vector holds pointers, and
  // the SWalk itself does not move.
  SWalk& started = *walk;
  {
    std::lock_guard<std::mutex> hold(m_workersLock);
    m_walks.push_back(std::move(walk));
  }
  started.worker = std::thread(&CAddressWalker::Walk, this, m_generation, std::ref(started), std::move(addresses), wanted);
}

void CAddressWalker::Cancel() {
  ++m_generation;
  m_progress = nullptr;
  m_done = nullptr;
  for (auto& walk : m_walks) walk->stop = true;
}

bool CAddressWalker::EndBy(Deadline deadline) {
  Cancel();
  {
    std::unique_lock<std::mutex> hold(m_workersLock);
    const bool ended = m_finishedWake.wait_until(hold, deadline, [this] {
      return std::all_of(m_walks.begin(), m_walks.end(), [](const std::unique_ptr<SWalk>& w) { return w->finished; });
    });
    if (!ended) return false;
  }
  Reap(true);
  return true;
}

void CAddressWalker::Walk(unsigned generation, SWalk& walk, std::vector<std::string> addresses, size_t wanted) {
  std::vector<std::string> free;
  const size_t total = addresses.size();
  // With three addresses, one wanted and only the first taken, progress reports 1 of 3, then 2 of
  // 3, and done gets the second address.
  for (size_t i = 0; i < total && free.size() < wanted && !walk.stop; ++i) {
    if (!m_probe(addresses[i])) free.push_back(addresses[i]);
    m_post([this, generation, done = i + 1, total] {
      if (generation == m_generation && m_progress) m_progress(done, total);
    });
  }
  if (!walk.stop) {
    m_post([this, generation, free] {
      if (generation != m_generation || !m_done) return;
      // Moved out and cleared before the call, so Busy() is already false and done may start
      // another walk.
      Done done = std::move(m_done);
      m_done = nullptr;
      m_progress = nullptr;
      done(free);
    });
  }
  std::lock_guard<std::mutex> hold(m_workersLock);
  walk.finished = true;
  m_finishedWake.notify_all();
}
