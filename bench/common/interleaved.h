// Ours and the yardstick side by side in one benchmark: every iteration is one round that runs
// each side once, in an order drawn at random, so that drift on a shared machine falls on both
// alike; the median of the rounds' ratios (ours / yardstick) is what a run reports.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace bench {

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class CInterleaved {
 public:
  explicit CInterleaved(unsigned seed = std::random_device{}()) : m_rng(seed) {}

  // One round; a side returns false when it failed, and a failed round counts for nothing.
  // Returns the round's time in seconds (both sides), or a negative value on failure.
  template <class Ours, class Yardstick>
  double Round(Ours&& ours, Yardstick&& yardstick) {
    double a = 0, b = 0;
    const bool oursFirst = std::bernoulli_distribution(0.5)(m_rng);
    const bool ok = oursFirst ? Time(ours, a) && Time(yardstick, b) : Time(yardstick, b) && Time(ours, a);
    if (!ok) return -1;
    m_ours.push_back(a);
    m_yardstick.push_back(b);
    return a + b;
  }

  double OursMs() const { return Median(m_ours) * 1e3; }
  double YardstickMs() const { return Median(m_yardstick) * 1e3; }
  double MedianRatio() const {
    std::vector<double> r;
    for (size_t i = 0; i < m_ours.size(); ++i) r.push_back(m_yardstick[i] > 0 ? m_ours[i] / m_yardstick[i] : 0);
    return Median(r);
  }
  size_t Rounds() const { return m_ours.size(); }

  // Counters of the benchmark line, and one summary line for the end of the run.
  std::string Report(benchmark::State& state, const std::string& what) const {
    state.counters["ours_ms"] = OursMs();
    state.counters["yardstick_ms"] = YardstickMs();
    state.counters["median_ratio"] = MedianRatio();
    char line[256];
    std::snprintf(line, sizeof line, "%s: ours %.3f ms, yardstick %.3f ms (medians of %zu rounds), median ratio %.3f",
                  what.c_str(), OursMs(), YardstickMs(), Rounds(), MedianRatio());
    return line;
  }

 private:
  template <class F>
  static bool Time(F& f, double& seconds) {
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = f();
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return ok;
  }

  std::mt19937 m_rng;
  std::vector<double> m_ours;
  std::vector<double> m_yardstick;
};

}  // namespace bench
