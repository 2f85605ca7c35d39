#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "device/pushback.h"
#include "device/pushback_waits.h"

namespace {

using tessaly::Millis;

constexpr int kWakeMillis = 200;  // the idle clock is checked at least this often

std::atomic<uint16_t> g_listenPort{0};  // the bound port while a listener runs

// The flag is shared with the thread's own function instead of lying in this struct, because the
// vector moves its elements while the threads still run.
struct ReceiveThread {
  std::thread thread;
  std::shared_ptr<std::atomic<bool>> done;
};

void EndListening(const char* text) {
  std::lock_guard lock(g_downTaskLock);
  g_logListenError = text;
}

// A backstop on real time; the transfer's own bound is on the listener's clock.
void SetTimeouts(int socket) {
  timeval tv{};
  tv.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kPushbackTransferTimeout).count();
  ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

// The flag is set as the thread's last step, so join returns almost at once and a running transfer
// does not hold up the accept loop.
void ReapFinished(std::vector<ReceiveThread>& threads) {
  for (auto it = threads.begin(); it != threads.end();) {
    if (it->done->load()) {
      it->thread.join();
      it = threads.erase(it);
    } else {
      ++it;
    }
  }
}

// Hands one accepted connection to its waiting download, or closes it unread.
void TakeConnection(int socket, const sockaddr_in& from, const SRecvBounds& bounds,
                    std::vector<ReceiveThread>& threads) {
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
  std::shared_ptr<DownTask> record;
  {
    std::lock_guard lock(g_downTaskLock);
    record = pushback::ClaimWait(text, socket);
    if (record) g_downTasks.push_back(record);
  }
  if (!record) {
    ::close(socket);  // nobody waits for an archive from this address
    return;
  }
  SetTimeouts(socket);
  auto done = std::make_shared<std::atomic<bool>>(false);
  try {
    std::thread t([record, done, bounds] {
      LogRecvThread(record, bounds);
      done->store(true);
    });
    threads.push_back({std::move(t), done});
  } catch (const std::system_error&) {
    {
      std::lock_guard lock(g_downTaskLock);
      record->m_socket = -1;
      record->m_nStatus = -1;
      record->m_strMessage = "创建接收日志线程失败";
    }
    ::close(socket);
  }
}

bool TransientAcceptError(int e) {
  return e == EINTR || e == ECONNABORTED || e == EAGAIN || e == EWOULDBLOCK || e == EPROTO;
}

}  // namespace

uint16_t ParsePushbackPort(const char* text) {
  if (text && *text >= '0' && *text <= '9') {
    char* end = nullptr;
    errno = 0;
    const long p = std::strtol(text, &end, 10);
    if (*end == '\0' && errno == 0 && p >= 0 && p <= 65535) return static_cast<uint16_t>(p);
  }
  return 19998;
}

uint16_t PushbackPort() {
  static const uint16_t port = ParsePushbackPort(std::getenv("TESSALY_PUSHBACK_PORT"));
  return port;
}

uint16_t PushbackListenPort() { return g_listenPort.load(); }

void LogListenThread() { LogListenThread(tessaly::DefaultClock()); }

void LogListenThread(tessaly::IClock& clock, const std::function<void()>& listening, const std::atomic<bool>* stop) {
  if (g_logListening) return;
  {
    std::lock_guard lock(g_downTaskLock);
    g_logListenError.clear();
  }
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener < 0) {
    EndListening("创建套接字错误");
    return;
  }
  const int on = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(PushbackPort());
  if (::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(listener);
    EndListening("绑定失败");
    return;
  }
  if (::listen(listener, 5) != 0) {
    ::close(listener);
    EndListening("监听失败");
    return;
  }
  {
    std::lock_guard lock(g_downTaskLock);
    g_downTasks.clear();
  }
  socklen_t localLen = sizeof local;
  if (::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &localLen) == 0)
    g_listenPort = ntohs(local.sin_port);
  // The idle time counts from before anyone is told: a clock that the told side moves on at
  // once (an owner ending the listener) is then seen.
  Millis idleStart = clock.Now();
  g_logListening = true;
  if (listening) listening();

  std::vector<ReceiveThread> threads;
  const SRecvBounds bounds{clock, stop};
  for (;;) {
    pollfd p{listener, POLLIN, 0};
    const int ready = ::poll(&p, 1, kWakeMillis);
    const char* failure = nullptr;
    if (ready < 0 && errno != EINTR) failure = "select失败";
    if (ready > 0) {
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const int socket = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_CLOEXEC);
      if (socket < 0) {
        if (!TransientAcceptError(errno)) failure = "接收连接失败";
      } else {
        idleStart = clock.Now();
        TakeConnection(socket, from, bounds, threads);
      }
    }
    ReapFinished(threads);
    // Decided and done under the lock that a hold or a wait is taken under: whoever takes one
    // either keeps this listener or finds it no longer listening, never one about to go.
    std::lock_guard lock(g_downTaskLock);
    const Millis now = clock.Now();
    if (!failure && pushback::AnyoneWaits() && !(stop && stop->load())) idleStart = now;
    const bool idle = now - idleStart > kPushbackIdleLimit;
    if (failure || idle || (stop && stop->load())) {
      if (failure || idle) g_logListenError = failure ? failure : "300秒内没有服务器主动连接，失败退出";
      ::close(listener);
      g_listenPort = 0;
      g_logListening = false;
      break;
    }
  }
  for (ReceiveThread& t : threads) t.thread.join();
}
