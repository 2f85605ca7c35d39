// Probes addresses one after another on a worker thread, so the window stays responsive, and
// hands progress and the free addresses to the UI thread. One walk runs at a time: a walk asked
// for while another runs waits its turn, and only the one who asked for a walk cancels it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CAddressWalker {
 public:
  // True when the address answers or the probe cannot tell: the address is taken. Bounded in
  // time by the probe itself.
  using Probe = std::function<bool(const std::string&)>;
  // Runs a call on the UI thread later; never waits for it.
  using Post = std::function<void(std::function<void()>)>;
  using Progress = std::function<void(size_t done, size_t total)>;
  using Done = std::function<void(const std::vector<std::string>& free)>;
  using Deadline = std::chrono::steady_clock::time_point;

  CAddressWalker(Probe probe, Post post) : m_probe(std::move(probe)), m_post(std::move(post)) {}
  // Ends every walk after its current probe.
  ~CAddressWalker();
  CAddressWalker(const CAddressWalker&) = delete;
  CAddressWalker& operator=(const CAddressWalker&) = delete;

  // UI thread. Probes addresses in order until wanted free ones are found, once the walks asked
  // for before have ended. Never waits. The walk's id, for Cancel.
  unsigned Start(std::vector<std::string> addresses, size_t wanted, Progress progress, Done done);
  // UI thread. The walk's callbacks never run; a running one's worker ends after its probe and
  // the next walk starts at once.
  void Cancel(unsigned id);
  // A walk runs or waits.
  bool Busy() const { return m_current != 0 || !m_waiting.empty(); }
  // Closing: every walk is cancelled; true once no worker runs, waiting at most until deadline.
  bool EndBy(Deadline deadline);

 private:
  struct SRequest {
    unsigned id;
    std::vector<std::string> addresses;
    size_t wanted;
    Progress progress;
    Done done;
  };
  struct SWalk {
    std::atomic<bool> stop{false};
    bool finished = false;  // guarded by m_workersLock
    std::thread worker;
  };
  // UI thread: starts the first waiting walk when none runs.
  void StartNext();
  void Walk(unsigned id, SWalk& walk, std::vector<std::string> addresses, size_t wanted);
  // Joins the workers that have finished; with all, every one (after stopping them).
  void Reap(bool all);

  Probe m_probe;
  Post m_post;
  // UI thread only: the running walk (0 none), its callbacks, and the walks waiting their turn.
  unsigned m_lastId = 0;
  unsigned m_current = 0;
  Progress m_progress;
  Done m_done;
  std::deque<SRequest> m_waiting;

  std::mutex m_workersLock;  // guards each walk's finished flag
  std::condition_variable m_finishedWake;
  std::vector<std::unique_ptr<SWalk>> m_walks;  // UI thread only; the last is the running one
};
