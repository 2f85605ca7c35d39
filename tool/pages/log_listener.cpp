#include "pages/log_listener.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <system_error>

#include "device/pushback.h"

CLogListener::CLogListener(tessaly::IClock& clock) : m_clock(clock) {}

CLogListener::~CLogListener() {
  m_stop = true;
  std::lock_guard hold(m_threadsLock);
  for (std::thread& t : m_threads) t.join();
}

bool CLogListener::IsListening() { return g_logListening; }

namespace {

// Told once a started listener listens or has given up.
class CStartOutcome {
 public:
  void Tell() {
    std::lock_guard hold(m_lock);
    m_known = true;
    m_told.notify_all();
  }
  void WaitFor(std::chrono::milliseconds bound) {
    std::unique_lock hold(m_lock);
    m_told.wait_for(hold, bound, [this] { return m_known; });
  }

 private:
  std::mutex m_lock;  // guards m_known
  std::condition_variable m_told;
  bool m_known = false;
};

}  // namespace

// Returns once the listener listens or has failed, so that the caller's wait judges its outcome
// rather than how soon its thread got going.
void CLogListener::Start() {
  auto outcome = std::make_shared<CStartOutcome>();
  try {
    std::lock_guard hold(m_threadsLock);
    m_threads.emplace_back([this, outcome] {
      LogListenThread(m_clock, [&outcome] { outcome->Tell(); }, &m_stop);
      outcome->Tell();
    });
  } catch (const std::system_error&) {
    return;  // no thread, no listener: the caller finds none running and reports it
  }
  outcome->WaitFor(std::chrono::seconds(5));
}

std::string CLogListener::ListenError() { return LogListenError(); }
