// A 64 MiB package uploaded to the simulated appliance, against the same bytes copied over a
// raw loopback connection; both throughputs and their ratio.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <quorvex.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "common/ratio_reporter.h"
#include "fixtures/sim_process.h"
#include "library.h"

namespace {

constexpr size_t kSize = 64u << 20;
std::string g_package;
int g_id = -1;

void BM_UploadToSimulator(benchmark::State& state) {
  for (auto _ : state) {
    int verdict = -1;
    if (qzclient_upload_bios(g_id, "bench.bin", g_package.c_str(), &verdict) != 0 || verdict != 0)
      state.SkipWithError("upload failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

void BM_RawLoopbackCopy(benchmark::State& state) {
  const int lfd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(lfd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(lfd, 4);
  socklen_t len = sizeof a;
  ::getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<char> chunk(64 * 1024);
  for (auto _ : state) {
    std::thread sink([lfd] {
      const int c = ::accept(lfd, nullptr, nullptr);
      std::vector<char> buf(1 << 16);
      while (::recv(c, buf.data(), buf.size(), 0) > 0) {
      }
      ::close(c);
    });
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::FILE* f = std::fopen(g_package.c_str(), "rb");
    size_t got;
    // Read and sent in the pieces the library uses.
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) ::send(fd, chunk.data(), got, MSG_NOSIGNAL);
    std::fclose(f);
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    sink.join();
  }
  ::close(lfd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
}

BENCHMARK(BM_UploadToSimulator)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RawLoopbackCopy)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QUORVEX_ALARM_PORT", "0", 0);
  qz::library_start();
  tessaly::test::CSimProcess sim;
  if (!sim.Started()) {
    std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
    return 1;
  }
  g_package = (sim.Folder() / "package.bin").string();
  {
    std::ofstream out(g_package, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    for (size_t i = 0; i < kSize / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  qzclient_setServerPort(sim.Address().c_str(), sim.Port());
  g_id = qzclient_alllogin(sim.Address().c_str(), "power_admin", "simpass");
  qzclient_EnableKeepSession(g_id, 0);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter("BM_UploadToSimulator", "BM_RawLoopbackCopy", [](double up_ms, double raw_ms) {
    const double up = kSize / (up_ms / 1000.0) / 1e6, raw = kSize / (raw_ms / 1000.0) / 1e6;
    std::printf("upload %.0f MB/s, raw loopback %.0f MB/s, ratio %.2f\n", up, raw, up / raw);
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  qz::library_stop();
  return 0;
}
