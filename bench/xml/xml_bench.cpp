// Parses and walks generated detection replies with CXmlDocument and with pugixml, round by
// round in a random order, and prints the median ratio and the cost per byte at each size
// (which should stay flat).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "common/interleaved.h"
#include "small_docs.h"

#include "xml/xml_document.h"

// Heap bytes in use and their high-water mark, for the peak memory of one walk on each side.
namespace {
size_t g_heapNow = 0, g_heapPeak = 0;
// Puts a header of one max_align_t before the block to remember its size, which keeps the returned
// address aligned for ordinary types. Where that header is 16 bytes, a request for 100 mallocs 116
// and adds 100 to the count; the header itself is not counted.
void* Counted(size_t n) {
  auto* p = static_cast<size_t*>(std::malloc(n + sizeof(std::max_align_t)));
  if (!p) throw std::bad_alloc();
  *p = n;
  g_heapNow += n;
  if (g_heapNow > g_heapPeak) g_heapPeak = g_heapNow;
  return reinterpret_cast<char*>(p) + sizeof(std::max_align_t);
}
// Steps back over the header to find the size and the address malloc gave. It may only get
// pointers from Counted, or null, which delete allows.
void Uncounted(void* q) {
  if (!q) return;
  auto* p = reinterpret_cast<size_t*>(static_cast<char*>(q) - sizeof(std::max_align_t));
  g_heapNow -= *p;
  std::free(p);
}
}  // namespace

// Replacing the global operators counts the strings, vectors and other ordinary new allocations of
// the whole program, not just those of the parsers.
void* operator new(size_t n) { return Counted(n); }
void* operator new[](size_t n) { return Counted(n); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
// The size passed by the caller is not needed, since the header holds it.
void operator delete(void* p, size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, size_t) noexcept { Uncounted(p); }

namespace {

// Builds each size once and keeps it for the whole run. References into a std::map survive later
// insertions, so a benchmark can hold its text while other sizes are added.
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
  // The closing tag is counted in the test, so the finished text is at least the requested size
  // and exceeds it by less than one disk record.
  for (int i = 0; s.size() + tail.size() < static_cast<size_t>(size); ++i) {
    // Values depend only on i, so each run parses the same text: disk 25 gets serial WD-5A000019,
    // slot 1, health 93, 1 remapped sector and version CC25.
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

// Listed in the order the reply writes them, which suits a search that moves forward through the
// siblings. The version is left out because it sits one level deeper.
const char* const kDiskFields[] = {"diskID", "serialNum", "location", "health", "remapSectorNum",
                                   "isBad", "isDanger", "isLinkError", "isError", "isNCQError", "isRateDismatch"};

// Sums the text lengths of the listed fields. Each DiskStatus is entered to read its children and
// left again, so that the outer search continues with the next disk. A reply without the expected
// root gives 0, which the callers treat as failure.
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
  // load_buffer parses a private copy, so the cached text stays intact for the next walk; that
  // copy is part of the measured cost.
  doc.load_buffer(text.data(), text.size());
  size_t read = 0;
  // A missing child yields an empty string in pugixml, so it adds 0 instead of needing a check.
  for (pugi::xml_node disk : doc.child("SystemResult").children("DiskStatus"))
    for (const char* f : kDiskFields) read += std::char_traits<char>::length(disk.child(f).child_value());
  return read;
}

bool ParseTessaly(const std::string& text) {
  CXmlDocument doc;
  return doc.ParseText(text.c_str());
}

bool ParsePugixml(const std::string& text) {
  pugi::xml_document doc;
  return static_cast<bool>(doc.load_buffer(text.data(), text.size()));
}

// Peak heap bytes of one call, beyond what was in use before it.
template <class F>
double PeakMiB(F&& f) {
  const size_t before = g_heapNow;
  g_heapPeak = before;
  f();
  return static_cast<double>(g_heapPeak - before) / (1 << 20);
}

// Small replies are walked several times per round, so that a round is long enough to time.
int WalksPerRound(int64_t size) { return size < (1 << 20) ? 64 : 1; }

std::vector<std::string> g_summary;

void BM_TessalyVsPugixml(benchmark::State& state) {
  const std::string& text = Reply(state.range(0));
  const int walks = WalksPerRound(state.range(0));
  // Both parsers are called through the same function pointer type and loop, so the harness costs
  // each side the same. A total of 0 makes the round fail.
  const auto walk = [&text, walks](size_t (*parser)(const std::string&)) {
    size_t read = 0;
    for (int i = 0; i < walks; ++i) read += parser(text);
    benchmark::DoNotOptimize(read);
    return read > 0;
  };
  bench::CInterleaved rounds;
  for (auto _ : state) {
    const double seconds = rounds.Round([&] { return walk(WalkTessaly); }, [&] { return walk(WalkPugixml); });
    if (seconds < 0) {
      state.SkipWithError("a walk read nothing");
      break;
    }
    state.SetIterationTime(seconds);
  }
  // Bytes one side handles per round. The medians are in milliseconds, hence the 1e6 to get
  // nanoseconds: 64 walks of 65536 bytes are about 4.19 million bytes, so a median of 8.4 ms is
  // about 2 ns per byte.
  const double bytes = static_cast<double>(text.size()) * walks;
  const double oursNsPerByte = rounds.OursMs() * 1e6 / bytes;
  const double pugiNsPerByte = rounds.YardstickMs() * 1e6 / bytes;
  state.counters["tessaly_ns_per_byte"] = oursNsPerByte;
  state.counters["pugixml_ns_per_byte"] = pugiNsPerByte;
  std::string line = rounds.Report(state, "xml " + std::to_string(state.range(0)) + " bytes, Tessaly / pugixml");
  char perByte[96];
  std::snprintf(perByte, sizeof perByte, "; %.2f / %.2f ns per byte", oursNsPerByte, pugiNsPerByte);
  g_summary.push_back(line + perByte);
}

BENCHMARK(BM_TessalyVsPugixml)
    ->Arg(64 << 10)
    ->Arg(8 << 20)
    ->Arg(64 << 20)
    ->Arg(256 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(11);

// Times parsing without the walk. Each document is local to its parse function, so freeing the
// tree is timed too, on both sides.
void BM_ParseVsPugixml(benchmark::State& state) {
  const std::string& text = Reply(state.range(0));
  const int parses = WalksPerRound(state.range(0));
  const auto parse = [&text, parses](bool (*parser)(const std::string&)) {
    bool ok = true;
    // The parser stands before the && so that it still runs after an earlier failure and the round
    // does its full number of parses.
    for (int i = 0; i < parses; ++i) ok = parser(text) && ok;
    return ok;
  };
  bench::CInterleaved rounds;
  for (auto _ : state) {
    const double seconds = rounds.Round([&] { return parse(ParseTessaly); }, [&] { return parse(ParsePugixml); });
    if (seconds < 0) {
      state.SkipWithError("a parse failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::string line = rounds.Report(state, "xml parse " + std::to_string(state.range(0)) + " bytes, Tessaly / pugixml");
  // Only the 64 MiB size reaches this. The peak is taken by extra parses after the timed rounds,
  // so it does not disturb their times.
  if (state.range(0) >= (64 << 20)) {
    char peak[96];
    // The element pages are malloc'd, outside the count: they are added at their full size.
    double pages = 0;
    const double ours = PeakMiB([&] {
      CXmlDocument doc;
      doc.ParseText(text.c_str());
      // Read while the document is still alive, as its capacity is gone once the lambda returns.
      pages = static_cast<double>(doc.GetElementCapacity()) * sizeof(xml::ElementRecord) / (1 << 20);
    });
    std::snprintf(peak, sizeof peak, "; peak heap of a parse %.0f / %.0f MiB", ours + pages,
                  PeakMiB([&] { ParsePugixml(text); }));
    line += peak;
  }
  g_summary.push_back(line);
}

BENCHMARK(BM_ParseVsPugixml)
    ->Arg(64 << 10)
    ->Arg(8 << 20)
    ->Arg(64 << 20)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(11);

// The small-document corpus, parsed whole in each round: the per-document costs count here.
const std::vector<std::string>& Corpus() {
  static const std::vector<std::string> docs = bench::SmallDocuments(256);
  return docs;
}

size_t CorpusBytes() {
  size_t n = 0;
  for (const std::string& d : Corpus()) n += d.size();
  return n;
}

void BM_SmallDocsParseVsPugixml(benchmark::State& state) {
  const auto parseAll = [](bool (*parser)(const std::string&)) {
    bool ok = true;
    for (const std::string& d : Corpus()) ok = parser(d) && ok;
    return ok;
  };
  bench::CInterleaved rounds;
  for (auto _ : state) {
    const double seconds = rounds.Round([&] { return parseAll(ParseTessaly); }, [&] { return parseAll(ParsePugixml); });
    if (seconds < 0) {
      state.SkipWithError("a parse failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  char what[96];
  std::snprintf(what, sizeof what, "xml parse of %zu small documents (%zu bytes), Tessaly / pugixml", Corpus().size(),
                CorpusBytes());
  g_summary.push_back(rounds.Report(state, what));
}

BENCHMARK(BM_SmallDocsParseVsPugixml)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(31);

size_t PugixmlElements(pugi::xml_node node) {
  size_t n = 0;
  for (pugi::xml_node c : node.children())
    if (c.type() == pugi::node_element) n += 1 + PugixmlElements(c);
  return n;
}

// Both parsers must see the same elements in every document of the corpus.
bool SameElementCounts() {
  for (const std::string& d : Corpus()) {
    CXmlDocument ours;
    pugi::xml_document theirs;
    if (!ours.ParseText(d.c_str()) || !theirs.load_buffer(d.data(), d.size())) return false;
    if (static_cast<size_t>(ours.GetElementCount() - 1) != PugixmlElements(theirs)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // pugixml allocates through its own hooks: they are counted as well.
  pugi::set_memory_management_functions(Counted, Uncounted);
  // Both walks must read the same texts, or the comparison means nothing.
  const std::string& sample = Reply(64 << 10);
  if (WalkTessaly(sample) != WalkPugixml(sample) || WalkTessaly(sample) == 0) {
    std::fprintf(stderr, "the two walks read different texts\n");
    return 1;
  }
  if (!SameElementCounts()) {
    std::fprintf(stderr, "the two parsers read different trees from the small documents\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The cost per byte should stay flat across the sizes.
  for (const std::string& line : g_summary) std::printf("%s\n", line.c_str());
  return 0;
}
