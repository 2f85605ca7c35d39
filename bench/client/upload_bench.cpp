// A 64 MiB package uploaded to one simulated appliance by the library, against the same request
// (command, token, name, size, the file in the library's pieces, then status and verdict) sent
// over a plain socket to the same appliance, round by round in a random order. The appliance
// drops what it receives in the kernel, and its share of the wall time is printed, so that it
// is seen not to be what the two sides wait for.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <quorvex.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/interleaved.h"
#include "fixtures/sim_process.h"
#include "library.h"
#include "sessions.h"

namespace {

constexpr size_t kSize = 64u << 20;
constexpr size_t kPiece = 64 * 1024;  // the library's file piece
std::string g_package;
std::string g_address;
int g_port = 0;
int g_id = -1;
pid_t g_peer = -1;
std::string g_summary;

bool LibraryUpload() {
  int verdict = -1;
  return qzclient_upload_bios(g_id, "bench.bin", g_package.c_str(), &verdict) == 0 && verdict == 0;
}

void PutInt32(std::string& out, int32_t v) {
  const uint32_t be = htonl(static_cast<uint32_t>(v));
  out.append(reinterpret_cast<const char*>(&be), 4);
}
void PutStr(std::string& out, const std::string& s) {
  PutInt32(out, static_cast<int32_t>(s.size()));
  out += s;
}

bool SendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    const ssize_t sent = ::send(fd, p, n, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    p += sent;
    n -= static_cast<size_t>(sent);
  }
  return true;
}

bool RecvInt32(int fd, int32_t& v) {
  uint32_t be = 0;
  size_t got = 0;
  while (got < 4) {
    const ssize_t n = ::recv(fd, reinterpret_cast<char*>(&be) + got, 4 - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  v = static_cast<int32_t>(ntohl(be));
  return true;
}

// The same framing by hand: one connection, the head in one piece, the file in the library's pieces.
bool PlainUpload(const std::string& token) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(g_port));
  ::inet_pton(AF_INET, g_address.c_str(), &a.sin_addr);
  bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  std::FILE* f = ok ? std::fopen(g_package.c_str(), "rb") : nullptr;
  ok = ok && f;
  if (ok) {
    std::string head;
    PutInt32(head, 30);
    PutStr(head, token);
    PutStr(head, "bench.bin");
    ok = SendAll(fd, head.data(), head.size());
    std::string size;
    PutInt32(size, static_cast<int32_t>(kSize));
    ok = ok && SendAll(fd, size.data(), size.size());
    std::vector<char> piece(kPiece);
    size_t got = 0;
    while (ok && (got = std::fread(piece.data(), 1, piece.size(), f)) > 0) ok = SendAll(fd, piece.data(), got);
  }
  int32_t status = -1, verdict = -1;
  ok = ok && RecvInt32(fd, status) && status == 0 && RecvInt32(fd, verdict) && verdict == 0;
  if (f) std::fclose(f);
  if (fd >= 0) ::close(fd);
  return ok;
}

// The peer's processor time so far, in seconds.
double PeerCpuSeconds() {
  std::ifstream in("/proc/" + std::to_string(g_peer) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // user and system time
  }
  return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

void BM_UploadLibraryVsPlainSocket(benchmark::State& state) {
  qz::SessionRef session;
  if (!qz::session_resolve(g_id, session)) {
    state.SkipWithError("no session");
    return;
  }
  const std::string token = session.token;
  bench::CInterleaved rounds;
  double wall = 0;
  const double peerBefore = PeerCpuSeconds();
  for (auto _ : state) {
    const double seconds = rounds.Round(LibraryUpload, [&token] { return PlainUpload(token); });
    if (seconds < 0) {
      state.SkipWithError("an upload failed");
      break;
    }
    wall += seconds;
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<int64_t>(2 * rounds.Rounds() * kSize));
  const double peerShare = wall > 0 ? (PeerCpuSeconds() - peerBefore) / wall : 0;
  state.counters["peer_busy"] = peerShare;
  char peer[96];
  std::snprintf(peer, sizeof peer, "; the peer was busy %.0f %% of the wall time", peerShare * 100);
  g_summary = rounds.Report(state, "upload of 64 MiB, library / plain socket") + peer;
}

BENCHMARK(BM_UploadLibraryVsPlainSocket)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QUORVEX_ALARM_PORT", "0", 0);
  qz::library_start();
  tessaly::test::SSimSettings settings;
  settings.storeUploads = false;
  settings.extra = "alarm_on_login no\n";
  tessaly::test::CSimProcess sim(settings);
  if (!sim.Started()) {
    std::fprintf(stderr, "simulator: %s\n", sim.Error().c_str());
    return 1;
  }
  g_address = sim.Address();
  g_port = sim.Port();
  g_peer = sim.Pid();
  g_package = (sim.Folder() / "package.bin").string();
  {
    std::ofstream out(g_package, std::ios::binary);
    std::vector<char> block(1 << 20);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 31);
    for (size_t i = 0; i < kSize / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
  }
  qzclient_setServerPort(g_address.c_str(), g_port);
  g_id = qzclient_alllogin(g_address.c_str(), "power_admin", "simpass");
  qzclient_EnableKeepSession(g_id, 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (!g_summary.empty()) std::printf("%s\n", g_summary.c_str());
  qz::library_stop();
  return 0;
}
