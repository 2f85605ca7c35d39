/*
 * Implements a scaled real clock and a test clock whose time moves only when told to. The real one
 * multiplies pauses by the scale and divides elapsed time by it, so both stay in design units: at
 * 0.1, a 1000 ms pause sleeps 100 ms and moves Now by about 1000.
 */
#include "common/clock.h"

#include <cstdlib>
#include <thread>

namespace tessaly {

// A scale of zero or less becomes 1, since Now divides by it.
CRealClock::CRealClock(double scale) : m_scale(scale > 0 ? scale : 1.0), m_start(std::chrono::steady_clock::now()) {}

double CRealClock::ScaleFromEnvironment() {
  const char* v = std::getenv("TESSALY_TIME_SCALE");
  if (!v || !*v) return 1.0;
  char* end = nullptr;
  const double d = std::strtod(v, &end);
  return (end && *end == '\0' && d > 0) ? d : 1.0;
}

void CRealClock::Pause(Millis design_length) {
  if (design_length.count() <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(design_length.count() * m_scale));
}

Millis CRealClock::Now() {
  const std::chrono::duration<double, std::milli> real = std::chrono::steady_clock::now() - m_start;
  return Millis(static_cast<long long>(real.count() / m_scale));
}

void CTestClock::Pause(Millis design_length) {
  std::lock_guard lock(m_lock);
  m_pauses.push_back(design_length);
  // Zero and negative pauses are recorded but do not move time.
  if (design_length.count() > 0) m_now += design_length;
}

Millis CTestClock::Now() {
  std::lock_guard lock(m_lock);
  return m_now;
}

std::vector<Millis> CTestClock::Pauses() const {
  std::lock_guard lock(m_lock);
  return m_pauses;
}

void CTestClock::Advance(Millis by) {
  std::lock_guard lock(m_lock);
  m_now += by;
}

IClock& DefaultClock() {
  static CRealClock clock(CRealClock::ScaleFromEnvironment());
  return clock;
}

}  // namespace tessaly
