// One patch-upgrade run over 50 simulated appliances (fixed upload delay, scaled pauses):
// its makespan against the ideal schedule of the same run, where the logins take their measured
// time one after the other and then each of five workers does ceil(n/5) device passes back to
// back. The ratio shows what the staggered thread starts and the work around them cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "common/temp_folder.h"
#include "device/connect_device.h"
#include "fixtures/loopback_block.h"
#include "fixtures/sim_process.h"
#include "pages/patch_up_engine.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDevices = 50;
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

void StartFleet(SFleet& f) {
  static const fixtures::LoopbackBlock block(82);  // the fixed device port: addresses of our own
  f.patchDir.Write("a.bin", std::string(4096, 'a'));
  f.patchDir.Write("COM.ini", "[TOTALNUM]\r\nnum=1\r\n[PAG1]\r\nname=a.bin\r\n");
  for (int i = 1; i <= kDevices && f.ok; ++i) {
    tessaly::test::SSimSettings s;
    s.addresses = {block.Address(i)};
    s.port = 2001;
    s.extra = "alarm_on_login no\nupload_delay_ms " + std::to_string(kUploadDelayMs) + "\n";
    s.timeLimitSeconds = 900;
    auto unit = std::make_unique<tessaly::test::CSimProcess>(s);
    f.ok = unit->Started();
    if (!f.ok) std::fprintf(stderr, "simulator: %s\n", unit->Error().c_str());
    f.units.push_back(std::move(unit));
    f.rows.push_back({s.addresses[0], "power_admin", "simpass", 2001});
  }
}

SFleet& Fleet() {
  static SFleet fleet;
  static const bool started = (StartFleet(fleet), true);
  (void)started;
  return fleet;
}

double g_ratio = 0;

void BM_PatchRunOver50Devices(benchmark::State& state) {
  SFleet& fleet = Fleet();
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
    engine.StartPatchUpgrade({"a.bin"}, fleet.patchDir.Path(), [&] { return fleet.rows; });
    view.WaitIdle();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    engine.WaitForRun();
    makespan += ms;
    ideal += loginMs + ((kDevices + 4) / 5) * kPassMs;
    state.SetIterationTime(ms / 1000.0);
  }
  for (const auto& t : engine.Tasks()) {
    if (t.m_nStatus != 1) state.SkipWithError("a device was not upgraded");
  }
  g_ratio = ideal > 0 ? makespan / ideal : 0;
  state.counters["makespan_ms"] = makespan / static_cast<double>(state.iterations());
  state.counters["ideal_ms"] = ideal / static_cast<double>(state.iterations());
  state.counters["ratio"] = g_ratio;
}

BENCHMARK(BM_PatchRunOver50Devices)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QUORVEX_ALARM_PORT", "0", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_ratio > 0) std::printf("patch run over %d devices: makespan / ideal schedule = %.2f\n", kDevices, g_ratio);
  Fleet().units.clear();
  return 0;
}
