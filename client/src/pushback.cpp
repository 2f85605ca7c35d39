#include "pushback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "config.h"
#include "conversations.h"
#include "flavour.h"
#include "library_state.h"
#include "sessions.h"

namespace qz {
namespace {

std::atomic<int> g_pushback_port{0};  // port of the receiver while it listens

struct Listener {
  int fd = -1;
  int port = 0;  // set once it listens
  ~Listener() {
    if (port != 0) g_pushback_port.compare_exchange_strong(port, 0);  // a later receiver's stays
    if (fd >= 0) ::close(fd);
  }
};

// Listening first, so that a device that pushes at once finds the port open.
bool open_listener(Listener& l) {
  const auto state = library_state();
  if (!state) return false;  // the library has stopped: no port is taken any more
  const int port = state->config().pushback_port;
  l.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (l.fd < 0) {
    std::printf("create socket error!\n");
    return false;
  }
  const int one = 1;
  ::setsockopt(l.fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(static_cast<uint16_t>(port));
  if (::bind(l.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    std::printf("bind to port %d failure!\n", port);
    return false;
  }
  if (::listen(l.fd, 10) != 0) {
    std::printf("call listen failure!\n");
    return false;
  }
  socklen_t len = sizeof a;
  if (::getsockname(l.fd, reinterpret_cast<sockaddr*>(&a), &len) == 0) l.port = ntohs(a.sin_port);
  g_pushback_port.store(l.port);
  return true;
}

int receive_push(Listener& l, in_addr_t device, const char* path) {
  using clock = std::chrono::steady_clock;
  // One deadline for the whole loop: callers that are turned away use up the same time instead of
  // restarting it.
  const auto deadline = clock::now() + config().pushback_timeout();
  while (true) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
    if (left.count() <= 0 || wait_ready(l.fd, POLLIN, left) != 1) return -101;
    sockaddr_in peer{};
    socklen_t plen = sizeof peer;
    const int fd = ::accept4(l.fd, reinterpret_cast<sockaddr*>(&peer), &plen, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == EAGAIN || errno == ECONNABORTED) continue;  // that caller went away
      std::printf("error comes when call accept!\n");
      return -1;
    }
    Connection c(fd, config().pushback_timeout());
    if (peer.sin_addr.s_addr != device) continue;  // not the device we asked: closed unread
    int transfer = 0;
    const int r = push_receive_talk(c, path, &transfer);
    // A 1 means this connection brought no push, so the loop waits for another. Only a 0 can be
    // replaced by the transfer's own result, in the build whose flavour asks for it; -16 is
    // returned as it is.
    if (r != 1) return (r == 0 && flavour().push_returns_transfer) ? transfer : r;
  }
}

// Asks the connected socket instead of resolving the name again, which could give a different
// address.
in_addr_t peer_address(const Connection& c) {
  sockaddr_in peer{};
  socklen_t plen = sizeof peer;
  ::getpeername(c.fd(), reinterpret_cast<sockaddr*>(&peer), &plen);
  return peer.sin_addr.s_addr;
}

}  // namespace

Outcome push_request_talk(int32_t cmd, std::span<const int32_t> fields, const char* token, ByteSource& in, ByteSink& out) {
  Request req;
  req.i32(cmd).str(token);
  for (int32_t f : fields) req.i32(f);
  req.send_to(out);
  Outcome o;
  int32_t status = 0;
  if (engine::read_status(in, status, o)) o.result = status;
  return o;
}

int push_receive_talk(ByteSource& in, const char* path, int* transfer) {
  uint8_t word[4] = {1, 0, 0, 0};
  if (recv_all(in, word, 4) != 4) return 1;
  if (word[0] | word[1] | word[2] | word[3]) return 1;  // the device may connect again
  const int r = recv_whole_file(in, path);
  if (transfer) *transfer = r;
  return r < 0 ? r : 0;
}

int pushback_listener_port() { return g_pushback_port.load(); }

int request_and_receive_push(int id, int cmd, const std::vector<int32_t>& fields, const char* path) {
  // Capturing by reference holds because run_push_conversation calls the lambda before it returns.
  const auto talk = [&](const char* token, ByteSource& in, ByteSink& out) {
    PushReply r;
    r.outcome = push_request_talk(cmd, fields, token, in, out);
    r.push = r.outcome.result == 0;
    return r;
  };
  return run_push_conversation(id, talk, path);
}

int run_push_conversation(int id, const PushConversation& talk, const char* path) {
  engine::Frame f;
  if (!f.resolve(id)) return -10;
  Listener l;
  if (!open_listener(l)) return -1;
  if (!f.connect()) return -101;
  // Read while the connection is open, since the address is needed after finish.
  const in_addr_t device = peer_address(f.connection());
  const PushReply r = talk(f.token(), f.connection(), f.connection());
  const int result = f.finish(r.outcome);
  if (!r.push) return result;
  return receive_push(l, device, path);
}

}  // namespace qz
