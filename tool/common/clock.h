// The one clock that every fixed pause and polling wait of the program goes through.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaly {

using Millis = std::chrono::milliseconds;

class IClock {
 public:
  virtual ~IClock() = default;
  // A fixed pause of the design (1 s, 2 s, 300 s ...), given in the design's own length.
  virtual void Pause(Millis design_length) = 0;
  // Monotonic time, in the design's own scale (so deadlines computed from design lengths hold).
  virtual Millis Now() = 0;
};

// Real time, scaled by TESSALY_TIME_SCALE (a factor, default 1) for end-to-end runs.
class CRealClock final : public IClock {
 public:
  explicit CRealClock(double scale);
  // Reads TESSALY_TIME_SCALE once; non-positive or unreadable values give 1.
  static double ScaleFromEnvironment();
  void Pause(Millis design_length) override;
  Millis Now() override;
  double Scale() const { return m_scale; }

 private:
  double m_scale;
  std::chrono::steady_clock::time_point m_start;
};

// For tests: records every pause and advances its own time at once.
class CTestClock final : public IClock {
 public:
  void Pause(Millis design_length) override;
  Millis Now() override;
  std::vector<Millis> Pauses() const;
  void Advance(Millis by);

 private:
  mutable std::mutex m_lock;  // guards m_pauses and m_now
  std::vector<Millis> m_pauses;
  Millis m_now{0};
};

// The process's clock: a CRealClock with the environment's scale, made on first use.
IClock& DefaultClock();

}  // namespace tessaly
