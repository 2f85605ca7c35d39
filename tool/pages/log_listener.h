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
  // The listener's clock; once ending, its time runs past every idle limit, so the listener
  // stops at its next look.
  class CEndingClock final : public tessaly::IClock {
   public:
    explicit CEndingClock(tessaly::IClock& base) : m_base(base) {}
    void Pause(tessaly::Millis length) override { m_base.Pause(length); }
    tessaly::Millis Now() override;
    void End() { m_ended = true; }

   private:
    tessaly::IClock& m_base;
    std::atomic<bool> m_ended{false};
  };

  CEndingClock m_clock;
  std::mutex m_threadsLock;  // guards m_threads
  std::vector<std::thread> m_threads;
};
