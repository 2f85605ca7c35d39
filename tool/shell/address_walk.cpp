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

unsigned CAddressWalker::Start(std::vector<std::string> addresses, size_t wanted, Progress progress, Done done) {
  const unsigned id = ++m_lastId;
  m_waiting.push_back({id, std::move(addresses), wanted, std::move(progress), std::move(done)});
  StartNext();
  return id;
}

void CAddressWalker::StartNext() {
  if (m_current != 0 || m_waiting.empty()) return;
  Reap(false);
  SRequest request = std::move(m_waiting.front());
  m_waiting.pop_front();
  m_current = request.id;
  m_progress = std::move(request.progress);
  m_done = std::move(request.done);
  auto walk = std::make_unique<SWalk>();
  SWalk& started = *walk;
  {
    std::lock_guard<std::mutex> hold(m_workersLock);
    m_walks.push_back(std::move(walk));
  }
  started.worker =
      std::thread(&CAddressWalker::Walk, this, request.id, std::ref(started), std::move(request.addresses), request.wanted);
}

void CAddressWalker::Cancel(unsigned id) {
  if (id == 0) return;
  if (id != m_current) {
    std::erase_if(m_waiting, [id](const SRequest& r) { return r.id == id; });
    return;
  }
  m_current = 0;
  m_progress = nullptr;
  m_done = nullptr;
  if (!m_walks.empty()) m_walks.back()->stop = true;
  StartNext();
}

bool CAddressWalker::EndBy(Deadline deadline) {
  m_waiting.clear();
  m_current = 0;
  m_progress = nullptr;
  m_done = nullptr;
  for (auto& walk : m_walks) walk->stop = true;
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

void CAddressWalker::Walk(unsigned id, SWalk& walk, std::vector<std::string> addresses, size_t wanted) {
  std::vector<std::string> free;
  const size_t total = addresses.size();
  for (size_t i = 0; i < total && free.size() < wanted && !walk.stop; ++i) {
    if (!m_probe(addresses[i])) free.push_back(addresses[i]);
    m_post([this, id, done = i + 1, total] {
      if (id == m_current && m_progress) m_progress(done, total);
    });
  }
  if (!walk.stop) {
    m_post([this, id, free] {
      if (id != m_current) return;
      Done done = std::move(m_done);
      m_current = 0;
      m_done = nullptr;
      m_progress = nullptr;
      if (done) done(free);
      StartNext();
    });
  }
  std::lock_guard<std::mutex> hold(m_workersLock);
  walk.finished = true;
  m_finishedWake.notify_all();
}
