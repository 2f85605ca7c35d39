// What a download run needs of the push-back listener, and the device layer's listener on
// threads of its own.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/clock.h"

class ILogListener {
 public:
  virtual ~ILogListener() = default;
  virtual bool IsListening() = 0;
  // Starts a listener on a thread of its own; returns once it listens or has failed.
  virtual void Start() = 0;
  // Why the last listener could not start or ended.
  virtual std::string ListenError() = 0;
};

// The listeners it starts serve until they idle out; the last ones end when it goes.
class CLogListener final : public ILogListener {
 public:
  explicit CLogListener(tessaly::IClock& clock = tessaly::DefaultClock());
  ~CLogListener() override;
  CLogListener(const CLogListener&) = delete;
  CLogListener& operator=(const CLogListener&) = delete;

  bool IsListening() override;
  void Start() override;
  std::string ListenError() override;

 private:
  tessaly::IClock& m_clock;
  std::atomic<bool> m_stop{false};  // set when the owner goes: listeners and transfers end
  std::mutex m_threadsLock;  // guards m_threads
  std::vector<std::thread> m_threads;
};
