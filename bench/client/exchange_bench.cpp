// One plain exchange of the library against the same loopback server as a raw
// connect + send + receive + close; the ratio is the engine's overhead.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <quorvex.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "common/ratio_reporter.h"
#include "library.h"

namespace {

// Answers every connection with status 0 and result 0 after reading the request head.
class Server {
 public:
  // The port in the zeroed address stays 0, so bind takes a free port from the kernel and
  // getsockname reads back which one. The socket listens before the thread starts, so a client
  // connecting right after construction waits in the backlog instead of being refused.
  Server() {
    m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const int one = 1;
    ::setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(m_fd, 128);
    socklen_t len = sizeof a;
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
    m_port = ntohs(a.sin_port);
    m_thread = std::thread([this] { loop(); });
  }
  // The order matters: m_stop is set first, so that when shutdown wakes the blocked accept, the
  // loop sees the flag and ends. The descriptor is closed only after the join, while no thread can
  // still be using it.
  ~Server() {
    m_stop = true;
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
  }
  int port() const { return m_port; }

 private:
  void loop() {
    while (!m_stop) {
      const int c = ::accept(m_fd, nullptr, nullptr);
      // A failed accept goes back to the m_stop test, which is how the loop ends when the
      // destructor shuts the socket down.
      if (c < 0) continue;
      char buf[256];
      ::recv(c, buf, sizeof buf, 0);  // head: command and token
      const uint8_t reply[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      ::send(c, reply, sizeof reply, MSG_NOSIGNAL);
      ::close(c);
    }
  }
  int m_fd = -1;
  int m_port = 0;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};

Server* g_server = nullptr;
int g_id = -1;

void BM_LibraryPlainExchange(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(qzclient_reset_system(g_id));
}

// The address and request are built once outside the loop, so the timed part is the socket calls
// and the copy of the reply.
void BM_RawLoopbackExchange(benchmark::State& state) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(g_server->port()));
  // Big-endian framing: 4 bytes of command (29), 4 bytes of token length (5) and the 5 token bytes
  // make 13.
  const uint8_t req[13] = {0, 0, 0, 29, 0, 0, 0, 5, 't', 'o', 'k', 'e', 'n'};
  for (auto _ : state) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::send(fd, req, sizeof req, MSG_NOSIGNAL);
    uint8_t reply[8];
    size_t got = 0;
    // TCP may deliver the 8 bytes in pieces: after a first read of 3, the next asks for 5. A close
    // or an error ends the wait early.
    while (got < sizeof reply) {
      const ssize_t r = ::recv(fd, reply + got, sizeof reply - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
  }
}

BENCHMARK(BM_LibraryPlainExchange)->UseRealTime();
BENCHMARK(BM_RawLoopbackExchange)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QUORVEX_ALARM_PORT", "0", 0);
  qz::library_start();
  Server server;
  g_server = &server;
  qzclient_setServerPort("127.0.0.1", server.port());
  // A login reply of status 0 and an empty token is what the server sends: 8 zero bytes.
  g_id = qzclient_alllogin("127.0.0.1", "bench", "bench");
  qzclient_EnableKeepSession(g_id, 0);
  benchmark::Initialize(&argc, argv);
  // Times arrive in nanoseconds, the default unit of both benchmarks, so dividing by 1000 gives
  // microseconds: 50000 prints as 50.0 us.
  bench::RatioReporter reporter("BM_LibraryPlainExchange", "BM_RawLoopbackExchange", [](double lib, double raw) {
    std::printf("library exchange %.1f us, raw loopback %.1f us, ratio %.2f\n", lib / 1000, raw / 1000, lib / raw);
  });
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  qz::library_stop();
  return 0;
}
