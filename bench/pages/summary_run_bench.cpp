// The summary run of the log-analysis page over 200 generated maintenance-log archives (each
// unpacked by the program's unpacker as its own process, then summarised into one table) against
// `tar -xzf` of the same archives into folders on the same disk, one process per archive as well.
// Rounds interleave the two in a random order; the median ratio is reported, with the share of
// our time spent in the unpacker processes and in the summary itself. The design's 1 s pause
// before each table append is a wait, not work, so the run's clock returns at once.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/process_runner.h"
#include "common/temp_folder.h"
#include "fixtures/tar_builder.h"
#include "common/interleaved.h"
#include "pages/file_analysis_engine.h"

namespace {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;
constexpr int kArchives = 200;

// Text of about the given size, lines of words and numbers as a device's tools print them.
std::string DeviceText(std::mt19937& rng, size_t bytes, const std::string& head) {
  std::string out = head;
  std::uniform_int_distribution<int> word(0, 9999);
  while (out.size() < bytes) out += "line " + std::to_string(word(rng)) + " value=" + std::to_string(word(rng)) + " ok\n";
  return out;
}

std::string MakeArchive(int n, std::mt19937& rng) {
  const std::string ip = "10.1." + std::to_string(n / 250) + "." + std::to_string(n % 250 + 1);
  const std::string m = "manipulate.log/";
  return BuildTarGz({
      {"manipulate.log", "", STarEntry::Folder},
      {m + "ifconfig", DeviceText(rng, 2000, "eth0\n  inet addr:" + ip + "  Bcast:10.1.255.255\n")},
      {m + "keldoslog/sysinfo/global.php", "$model = \"QVX-3100\";\n$version = \"V2.1\";\n$use_enclosure = 1;\n"},
      {m + "all_version", "QVX: build Keldos 7.2.1\n"},
      {m + "sys_id", "SN" + std::to_string(n) + "\n"},
      {m + "fdisk", DeviceText(rng, 4000, "Disk /dev/sda: 2000 GB\nDisk /dev/sdb: 2000 GB\n")},
      {m + "keldoslog/log/disk_smart_log_bak", DeviceText(rng, 120000, ">>==ST2000, DM001]\n")},
      {m + "keldoslog/log/QzBurn/burntestdisk.log", DeviceText(rng, 8000, "[Grade] 2 [model.sn] Z1A\n")},
      {m + "mdstat", "md0 : active raid1 sdb1[1] sda1[0]\n"},
      {m + "keldoslog/config/spare.conf", "sdc,global\n"},
      {m + "keldoslog/config/disk_sleep_status.conf", "1\n"},
      {m + "keldoslog/sysinfo/global_var.php", "POWER_STATUS = 0\nFAN_STATUS = 1\n"},
      {m + "top", DeviceText(rng, 30000, "Cpu(s):  1.0%us,  0.5%sy, 97.9%id,  0.3%wa\nKiB Mem:  100 total\n")},
      {m + "ifcfg-bond0", "BONDING_OPTS=mode=1\n"},
      {m + "messages", DeviceText(rng, 200000, "")},
  });
}

class CIdleView final : public IFileAnalysisView {
 public:
  void SetStatusText(int, const std::string&) override {}
  void SetResultText(const std::string&) override {}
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

// The real runner, adding up the time its children take.
class CTimingRunner final : public tessaly::IProcessRunner {
 public:
  tessaly::SProcessResult Run(const tessaly::SProcessRequest& request) override {
    const auto t0 = SteadyClock::now();
    tessaly::SProcessResult r = m_real.Run(request);
    seconds += std::chrono::duration<double>(SteadyClock::now() - t0).count();
    ok = ok && r.outcome == tessaly::EProcessOutcome::Exited && r.exit_code == 0;
    return r;
  }
  std::shared_ptr<tessaly::CLaunchedChild> Launch(const std::string& program, const std::vector<std::string>& args,
                                                  tessaly::CChildScope* scope) override {
    return m_real.Launch(program, args, scope);
  }
  double seconds = 0;  // the run's worker alone calls Run
  bool ok = true;

 private:
  tessaly::CPosixProcessRunner m_real;
};

void BM_SummaryRunAgainstTar(benchmark::State& state) {
  CTempFolder disk;
  std::mt19937 rng(17);
  std::vector<std::string> archives;
  for (int n = 0; n < kArchives; ++n) {
    archives.push_back(disk.Write("ours/maintain_" + std::to_string(n) + ".log.tar.gz", MakeArchive(n, rng)));
    fs::create_directories(disk.Join("tar"));
    fs::copy_file(archives.back(), disk.Join("tar/maintain_" + std::to_string(n) + ".log.tar.gz"));
  }
  CIdleView view;
  CTimingRunner runner;
  tessaly::CTestClock clock;
  SFileAnalysisSetup setup;
  setup.unpackerPath = OSTRELL_PATH;
  std::time_t stamp = 1457187781;
  setup.now = [&stamp] { return stamp++; };  // a result folder of its own each round
  CFileAnalysisEngine engine(view, runner, clock, setup);
  tessaly::CPosixProcessRunner tarRunner;
  auto clear = [&] {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(disk.Path())) {
      for (const auto& inner : fs::directory_iterator(e.path(), ec)) {
        if (inner.is_directory()) fs::remove_all(inner.path(), ec);
      }
    }
  };

  bench::CInterleaved rounds;
  double unpackSeconds = 0, oursSeconds = 0;
  bool ok = true;
  for (auto _ : state) {
    state.PauseTiming();
    clear();
    state.ResumeTiming();
    const double before = runner.seconds;
    double oursThisRound = 0;
    rounds.Round(
        [&] {
          const auto t0 = SteadyClock::now();
          if (!engine.StartSummary(archives)) return false;
          view.WaitIdle();
          engine.WaitForRun();
          oursThisRound = std::chrono::duration<double>(SteadyClock::now() - t0).count();
          return runner.ok;
        },
        [&] {
          for (int n = 0; n < kArchives; ++n) {
            const std::string folder = disk.Join("tar/maintain_" + std::to_string(n) + ".log");
            fs::create_directories(folder);
            tessaly::SProcessRequest r;
            r.program = "tar";
            r.args = {"-xzf", disk.Join("tar/maintain_" + std::to_string(n) + ".log.tar.gz"), "-C", folder};
            const tessaly::SProcessResult out = tarRunner.Run(r);
            if (out.outcome != tessaly::EProcessOutcome::Exited || out.exit_code != 0) return ok = false;
          }
          return true;
        });
    unpackSeconds += runner.seconds - before;
    oursSeconds += oursThisRound;
  }
  if (!ok || !runner.ok) state.SkipWithError("an archive was not unpacked");
  const std::string line = rounds.Report(state, "summary run over 200 archives vs tar -xzf");
  const double unpackShare = oursSeconds > 0 ? unpackSeconds / oursSeconds : 0;
  state.counters["unpack_share"] = unpackShare;
  std::printf("%s\nof our time: %.0f%% in the unpacker processes (spawn, gunzip, writes), %.0f%% summarising\n",
              line.c_str(), unpackShare * 100, (1 - unpackShare) * 100);
}

BENCHMARK(BM_SummaryRunAgainstTar)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
