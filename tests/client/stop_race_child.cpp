// A host process whose threads sit in the library's exports when main returns, so that the
// library stops under them. The stop test runs it many times under the sanitizers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <quorvex.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace {

std::atomic<int> g_calls{0};

void on_block(qzclient_error_block*, int) {}

// Every kind of export that reads the settings, writes the log or waits on the stop signal.
void hammer(int seed) {
  char port_name[16];
  std::snprintf(port_name, sizeof port_name, "10.0.0.%d", seed);
  for (int i = seed;; ++i) {
    switch (i % 5) {
      case 0: qzclient_alllogin("127.0.0.1", "admin", "pw"); break;
      case 1: qzclient_keepSession(0); break;
      case 2: qzclient_get_time(0); break;
      case 3: qzclient_getSystemErrors(0, on_block); break;
      case 4: qzclient_setServerPort(port_name, 2001); break;
    }
    g_calls.fetch_add(1);
  }
}

}  // namespace

int main() {
  // A server that takes connections and never answers: the logins wait in their receives.
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener, 64) != 0 ||
      ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    return 2;
  qzclient_setServerPort("127.0.0.1", ntohs(a.sin_port));
  for (int t = 0; t < 6; ++t) std::thread(hammer, t).detach();
  while (g_calls.load() < 8) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return 0;  // the library stops while the threads are inside its exports
}
