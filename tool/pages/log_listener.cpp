#include "pages/log_listener.h"

#include <system_error>

#include "device/pushback.h"

tessaly::Millis CLogListener::CEndingClock::Now() {
  const tessaly::Millis now = m_base.Now();
  return m_ended ? now + tessaly::Millis(24LL * 3600 * 1000) : now;
}

CLogListener::CLogListener(tessaly::IClock& clock) : m_clock(clock) {}

CLogListener::~CLogListener() {
  m_clock.End();
  std::lock_guard hold(m_threadsLock);
  for (std::thread& t : m_threads) t.join();
}

bool CLogListener::IsListening() { return g_logListening; }

void CLogListener::Start() {
  std::lock_guard hold(m_threadsLock);
  try {
    m_threads.emplace_back([this] { LogListenThread(m_clock); });
  } catch (const std::system_error&) {
    // No thread, no listener: the caller finds none running and reports it.
  }
}

std::string CLogListener::ListenError() { return LogListenError(); }
