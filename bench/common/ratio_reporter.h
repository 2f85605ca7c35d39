// Console output of a benchmark run followed by one line comparing two of its benchmarks.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace bench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // `line` receives the adjusted real times of the benchmarks whose names start with `a` and `b`.
  RatioReporter(std::string a, std::string b, std::function<void(double a_time, double b_time)> line)
      : m_a(std::move(a)), m_b(std::move(b)), m_line(std::move(line)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.benchmark_name().rfind(m_a, 0) == 0) m_time_a = r.GetAdjustedRealTime();
      if (r.benchmark_name().rfind(m_b, 0) == 0) m_time_b = r.GetAdjustedRealTime();
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (m_time_a > 0 && m_time_b > 0) m_line(m_time_a, m_time_b);
  }

 private:
  std::string m_a, m_b;
  std::function<void(double, double)> m_line;
  double m_time_a = 0, m_time_b = 0;
};

}  // namespace bench
