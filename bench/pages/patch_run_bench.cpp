// One patch-upgrade run over 5, 50 or 200 simulated appliances (fixed upload delay, scaled pauses):
// its makespan against the ideal schedule of the same run, where the logins take their measured
// time one after the other and then each of five workers does ceil(n/5) device passes back to
// back. The ratio shows what the staggered thread starts and the work around them cost.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "device/connect_device.h"
#include "fixtures/loopback_block.h"
#include "fixtures/sim_process.h"
#include "pages/patch_up_engine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kMostDevices = 200;
constexpr double kScale = 0.01;         // design pauses in hundredths
constexpr int kUploadDelayMs = 100;     // the appliance's time per package
// Per device pass: the upload, 4 s after it and 5 s after the controller's packages.
constexpr double kPassMs = kUploadDelayMs + (4000 + 5000) * kScale;

class CWaitingView final : public IRunView {
 public:
  void ClearLogText(int) override {}
  void AppendLogText(int, const std::string&) override {}
  void SetStatusText(int, const std::string&) override {}
  void ShowMessage(const std::string& text) override { std::fprintf(stderr, "box: %s\n", text.c_str()); }
  void RunStateChanged(bool running) override {
    std::lock_guard hold(m_lock);
    m_running = running;
    m_changed.notify_all();
  }
  void WaitIdle() {
    std::unique_lock hold(m_lock);
    m_changed.wait(hold, [this] { return !m_running; });
  }

 private:
  std::mutex m_lock;  // guards m_running
  std::condition_variable m_changed;
  bool m_running = false;
};

struct SFleet {
  std::vector<std::unique_ptr<tessaly::test::CSimProcess>> units;
  std::vector<SRunDevice> rows;
  CTempFolder patchDir;
  bool ok = true;
};

// Grows the fleet to n units; a run over n devices takes the first n.
void GrowFleet(SFleet& f, int n) {
  static const fixtures::LoopbackBlock block(82);  // the fixed device port: addresses of our own
  if (f.units.empty()) {
    f.patchDir.Write("a.bin", std::string(4096, 'a'));
    f.patchDir.Write("COM.ini", "[TOTALNUM]\r\nnum=1\r\n[PAG1]\r\nname=a.bin\r\n");
  }
  for (int i = static_cast<int>(f.units.size()) + 1; i <= n && f.ok; ++i) {
    tessaly::test::SSimSettings s;
    s.addresses = {block.Address(i)};
    s.port = 2001;
    s.extra = "alarm_on_login no\nupload_delay_ms " + std::to_string(kUploadDelayMs) + "\n";
    s.timeLimitSeconds = 900;
    s.storeUploads = false;
    auto unit = std::make_unique<tessaly::test::CSimProcess>(s);
    f.ok = unit->Started();
    if (!f.ok) std::fprintf(stderr, "simulator: %s\n", unit->Error().c_str());
    f.units.push_back(std::move(unit));
    f.rows.push_back({s.addresses[0], "power_admin", "simpass", 2001});
  }
}

SFleet& Fleet(int n) {
  static SFleet fleet;
  GrowFleet(fleet, n);
  return fleet;
}

std::vector<std::string> g_summary;

void BM_PatchRun(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  SFleet& fleet = Fleet(devices);
  const std::vector<SRunDevice> rows(fleet.rows.begin(), fleet.rows.begin() + std::min<size_t>(fleet.rows.size(), devices));
  if (!fleet.ok) {
    state.SkipWithError("simulators did not start");
    return;
  }
  tessaly::CRealClock clock(kScale);
  double loginMs = 0;
  std::mutex loginLock;  // guards loginMs
  DeviceConnector connect = [&](const std::string& ip, const std::string& user, const std::string& pw, int port,
                                std::string& error) {
    const auto t0 = Clock::now();
    auto device = ConnectDevice(ip, user, pw, port, error, clock);
    std::lock_guard hold(loginLock);
    loginMs += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    return device;
  };
  CWaitingView view;
  CPatchUpEngine engine(view, connect, clock, "/nonexistent/", 936);
  double makespan = 0, ideal = 0;
  for (auto _ : state) {
    loginMs = 0;
    const auto t0 = Clock::now();
    engine.StartPatchUpgrade({"a.bin"}, fleet.patchDir.Path(), [&rows] { return rows; });
    view.WaitIdle();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    engine.WaitForRun();
    makespan += ms;
    ideal += loginMs + ((devices + 4) / 5) * kPassMs;
    state.SetIterationTime(ms / 1000.0);
  }
  for (const auto& t : engine.Tasks()) {
    if (t.m_nStatus != 1) state.SkipWithError("a device was not upgraded");
  }
  const double ratio = ideal > 0 ? makespan / ideal : 0;
  state.counters["makespan_ms"] = makespan / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = ideal / static_cast<double>(state.iterations());
  state.counters["ratio"] = ratio;
  char line[128];
  std::snprintf(line, sizeof line, "patch run over %d devices: makespan / ideal schedule = %.2f", devices, ratio);
  g_summary.push_back(line);
}

BENCHMARK(BM_PatchRun)->Arg(5)->Arg(50)->Arg(kMostDevices)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QUORVEX_ALARM_PORT", "0", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (const std::string& line : g_summary) std::printf("%s\n", line.c_str());
  Fleet(0).units.clear();
  return 0;
}
