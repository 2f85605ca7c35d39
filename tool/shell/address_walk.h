// Probes addresses one after another on a worker thread, so the window stays responsive, and
// hands progress and the free addresses to the UI thread. One walk at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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
  // Ends the walk under way after its current probe.
  ~CAddressWalker();
  CAddressWalker(const CAddressWalker&) = delete;
  CAddressWalker& operator=(const CAddressWalker&) = delete;

  // UI thread. Probes addresses in order until wanted free ones are found; the walk before, if
  // any, is cancelled first.
  void Start(std::vector<std::string> addresses, size_t wanted, Progress progress, Done done);
  // UI thread. The callbacks of the walk under way never run; its worker ends after its probe.
  void Cancel();
  bool Busy() const { return static_cast<bool>(m_done); }
  // Closing: true once no worker runs, waiting at most until deadline.
  bool EndBy(Deadline deadline);

 private:
  void Walk(unsigned generation, std::vector<std::string> addresses, size_t wanted);
  void Join();

  Probe m_probe;
  Post m_post;
  // UI thread only: the walk whose callbacks may run, and those callbacks.
  unsigned m_generation = 0;
  Progress m_progress;
  Done m_done;

  std::atomic<bool> m_stop{false};
  std::mutex m_finishLock;  // guards m_finished
  std::condition_variable m_finishedWake;
  bool m_finished = true;
  std::thread m_worker;
};
