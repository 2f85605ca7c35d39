// Parses and walks generated detection replies with CXmlDocument and with pugixml, and prints
// both throughputs, their ratio, and the cost per byte at each size (which should stay flat).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <pugixml.hpp>
#include <string>

#include "xml/xml_document.h"

namespace {

const std::string& Reply(int64_t size) {
  static std::map<int64_t, std::string> cache;
  std::string& s = cache[size];
  if (!s.empty()) return s;
  s.reserve(static_cast<size_t>(size) + 512);
  s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<SystemResult version=\"2.0\">\r\n<progress>100</progress>\r\n"
      "<SystemInfo><cpuFrequecyStatus>normal</cpuFrequecyStatus><cpuTestStatus>normal</cpuTestStatus>"
      "<HBAStatus>normal</HBAStatus></SystemInfo>\r\n";
  const std::string tail = "</SystemResult>\r\n";
  char disk[640];
  for (int i = 0; s.size() + tail.size() < static_cast<size_t>(size); ++i) {
    std::snprintf(disk, sizeof disk,
                  "<DiskStatus>\r\n  <diskID>%d</diskID>\r\n  <serialNum>WD-%08X</serialNum>\r\n"
                  "  <location>enclosure 1 &amp; slot %d</location>\r\n  <health>%d</health>\r\n"
                  "  <remapSectorNum>%d</remapSectorNum>\r\n"
                  "  <FirmwareInformation><version>CC%02d</version></FirmwareInformation>\r\n"
                  "  <isBad>false</isBad><isDanger>false</isDanger><isLinkError>false</isLinkError>\r\n"
                  "  <!-- checked --><isError>false</isError><isNCQError>false</isNCQError>"
                  "<isRateDismatch>false</isRateDismatch>\r\n</DiskStatus>\r\n",
                  i, 0x5A000000u + i, i % 24, 90 + i % 11, i % 3, i % 50);
    s += disk;
  }
  s += tail;
  return s;
}

const char* const kDiskFields[] = {"diskID", "serialNum", "location", "health", "remapSectorNum",
                                   "isBad", "isDanger", "isLinkError", "isError", "isNCQError", "isRateDismatch"};

size_t WalkTessaly(const std::string& text) {
  CXmlDocument doc;
  doc.ParseText(text.c_str());
  doc.ResetPosition();
  size_t read = 0;
  if (doc.FindElement("SystemResult") && doc.EnterElement()) {
    while (doc.FindElement("DiskStatus")) {
      doc.EnterElement();
      for (const char* f : kDiskFields)
        if (doc.FindElement(f)) read += doc.GetElementText().size();
      doc.LeaveElement();
    }
  }
  return read;
}

size_t WalkPugixml(const std::string& text) {
  pugi::xml_document doc;
  doc.load_buffer(text.data(), text.size());
  size_t read = 0;
  for (pugi::xml_node disk : doc.child("SystemResult").children("DiskStatus"))
    for (const char* f : kDiskFields) read += std::char_traits<char>::length(disk.child(f).child_value());
  return read;
}

void BM_Tessaly(benchmark::State& state) {
  const std::string& text = Reply(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(WalkTessaly(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_Pugixml(benchmark::State& state) {
  const std::string& text = Reply(state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(WalkPugixml(text));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

constexpr int64_t kSizes[] = {64 << 10, 8 << 20, 64 << 20};

BENCHMARK(BM_Tessaly)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pugixml)->Arg(kSizes[0])->Arg(kSizes[1])->Arg(kSizes[2])->Unit(benchmark::kMillisecond);

// Keeps each run's throughput so that the two parsers can be set side by side at the end.
class CompareReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      auto it = r.counters.find("bytes_per_second");
      if (it != r.counters.end()) m_rates[r.benchmark_name()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Summary() const {
    std::printf("\n%-10s %14s %14s %8s %12s %12s\n", "size", "Tessaly MB/s", "pugixml MB/s", "ratio",
                "Tessaly ns/B", "pugixml ns/B");
    for (int64_t size : kSizes) {
      const double t = Rate("BM_Tessaly/" + std::to_string(size));
      const double p = Rate("BM_Pugixml/" + std::to_string(size));
      std::printf("%-10lld %14.1f %14.1f %8.2f %12.2f %12.2f\n", static_cast<long long>(size), t / 1e6, p / 1e6,
                  p > 0 ? t / p : 0.0, t > 0 ? 1e9 / t : 0.0, p > 0 ? 1e9 / p : 0.0);
    }
  }

 private:
  double Rate(const std::string& name) const {
    for (const auto& [key, value] : m_rates)
      if (key.rfind(name, 0) == 0) return value;
    return 0;
  }
  std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Both walks must read the same texts, or the comparison means nothing.
  const std::string& sample = Reply(kSizes[0]);
  if (WalkTessaly(sample) != WalkPugixml(sample) || WalkTessaly(sample) == 0) {
    std::fprintf(stderr, "the two walks read different texts\n");
    return 1;
  }
  CompareReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.Summary();
  benchmark::Shutdown();
  return 0;
}
