#include "alarm_listener.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "library_state.h"
#include "net.h"

namespace qz {
namespace {

using Clock = std::chrono::steady_clock;

// Connections read at the same time, so a flood takes no more descriptors from the host process
// than this.
constexpr size_t kMaxAlarmPeers = 64;
// What one peer may hand over in one turn: a long payload does not starve the others.
constexpr size_t kTurnBytes = 16 * 1024;

// One alarm on its way in: the length word, then the payload, all before one deadline.
class AlarmPeer {
 public:
  enum class State { reading, whole, dropped };

  AlarmPeer(int fd, const sockaddr_in& from, Clock::time_point deadline) : m_conn(fd, {}), m_deadline(deadline) {
    ::inet_ntop(AF_INET, &from.sin_addr, m_sender, sizeof m_sender);
  }

  int fd() const { return m_conn.fd(); }
  State state() const { return m_state; }
  const char* sender() const { return m_sender; }
  std::span<const uint8_t> payload() const { return m_payload; }

  // Takes what has arrived, without waiting.
  void read_some() {
    uint8_t spill[4096];  // the part of a payload beyond the message's room, read and dropped
    for (size_t turn = 0; m_state == State::reading && turn < kTurnBytes;) {
      uint8_t* into = spill;
      size_t room = static_cast<size_t>(std::min<int64_t>(m_left, sizeof spill));
      if (m_head_got < sizeof m_head) {
        into = m_head + m_head_got;
        room = sizeof m_head - m_head_got;
      } else if (m_kept < m_payload.size()) {
        into = m_payload.data() + m_kept;
        room = m_payload.size() - m_kept;
      }
      const ssize_t r = ::recv(fd(), into, room, MSG_DONTWAIT);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (r <= 0) {
        m_state = State::dropped;  // closed or failed short of the whole message
        return;
      }
      turn += static_cast<size_t>(r);
      if (m_head_got < sizeof m_head) {
        m_head_got += static_cast<size_t>(r);
        if (m_head_got == sizeof m_head) start_payload();
        continue;
      }
      if (into != spill) m_kept += static_cast<size_t>(r);
      m_left -= r;
      if (m_left == 0) m_state = State::whole;
    }
  }

  void give_up_if_late(Clock::time_point now) {
    if (m_state == State::reading && now >= m_deadline) m_state = State::dropped;
  }
  Clock::time_point deadline() const { return m_deadline; }

 private:
  void start_payload() {
    const int32_t len = decode_int32(m_head);
    if (len <= 0) {
      m_state = State::dropped;
      return;
    }
    m_left = len;
    // The message holds 1 048 bytes: a longer payload is cut there, never written beyond.
    m_payload.resize(std::min<size_t>(static_cast<size_t>(len), QZ_ALARM_PAYLOAD_MAX));
  }

  Connection m_conn;  // closed with the peer
  char m_sender[INET_ADDRSTRLEN] = {};
  Clock::time_point m_deadline;
  State m_state = State::reading;
  uint8_t m_head[4] = {};
  size_t m_head_got = 0;
  int64_t m_left = 0;  // payload bytes still to come
  std::vector<uint8_t> m_payload;
  size_t m_kept = 0;  // of m_payload, the bytes that arrived
};

// Until the first peer's deadline; without limit when no peer is open.
int wait_ms(const std::vector<AlarmPeer>& peers) {
  if (peers.empty()) return -1;
  const auto first = std::min_element(peers.begin(), peers.end(), [](const AlarmPeer& a, const AlarmPeer& b) {
                       return a.deadline() < b.deadline();
                     })->deadline();
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(first - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, INT32_MAX));
}

// Takes waiting connections, each read at once: an alarm that came whole with its connection is
// delivered before anything else can push it out. With every place taken, the oldest peer makes
// room, so however many stay silent a new alarm is never left queued behind them.
void accept_peers(int listener, std::vector<AlarmPeer>& peers, std::chrono::milliseconds deadline,
                  const AlarmDelivery& deliver) {
  for (size_t taken = 0; taken < kMaxAlarmPeers; ++taken) {  // then the open peers get their turn
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const int c = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (c >= 0) {
      if (peers.size() >= kMaxAlarmPeers) peers.erase(peers.begin());  // accepted first: the oldest
      AlarmPeer& p = peers.emplace_back(c, from, Clock::now() + deadline);
      p.read_some();
      if (p.state() == AlarmPeer::State::whole) deliver(p.sender(), p.payload());
      if (p.state() != AlarmPeer::State::reading) peers.pop_back();
      continue;
    }
    if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;  // that peer went away
    if (errno == EAGAIN || errno == EWOULDBLOCK) return;
    std::fprintf(stderr, "Accept error:%s\n\a", std::strerror(errno));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // out of descriptors: no busy loop
    return;
  }
}

}  // namespace

AlarmSocket alarm_listening_socket(int port) {
  AlarmSocket l;
  for (int attempt = 0; attempt < 3 && l.fd < 0; ++attempt) {
    if (attempt) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
      l.error = errno;
      continue;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      l.fd = fd;
      l.error = 0;
    } else {
      l.error = errno;
      ::close(fd);
    }
  }
  // A queue that takes a burst of appliances pushing at once.
  if (l.fd >= 0 && ::listen(l.fd, SOMAXCONN) != 0) l.error = errno;
  return l;
}

int alarm_socket_port(const AlarmSocket& l) {
  if (l.fd < 0 || l.error != 0) return 0;
  sockaddr_in a{};
  socklen_t len = sizeof a;
  return ::getsockname(l.fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : 0;
}

void serve_alarms(AlarmSocket l, const std::atomic<int>& stop, const AlarmDelivery& deliver) {
  // Held while serving: the wait watches its stop signal.
  const auto state = library_state();
  if (!state) {
    ::close(l.fd);
    return;
  }
  const std::chrono::milliseconds deadline = state->config().io_timeout();
  std::vector<AlarmPeer> peers;
  std::vector<pollfd> fds;
  while (!stop.load()) {
    fds.clear();
    fds.push_back({state->stop_signal(), POLLIN, 0});
    fds.push_back({l.fd, POLLIN, 0});
    for (const AlarmPeer& p : peers) fds.push_back({p.fd(), POLLIN, 0});
    const int ready = ::poll(fds.data(), fds.size(), wait_ms(peers));
    if (ready < 0) {
      if (errno != EINTR) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (fds[0].revents) break;
    const Clock::time_point now = Clock::now();
    for (size_t i = 0; i < peers.size(); ++i) {
      AlarmPeer& p = peers[i];
      if (fds[i + 2].revents) p.read_some();
      if (p.state() == AlarmPeer::State::whole) deliver(p.sender(), p.payload());
      p.give_up_if_late(now);
    }
    std::erase_if(peers, [](const AlarmPeer& p) { return p.state() != AlarmPeer::State::reading; });
    if (fds[1].revents & POLLIN) accept_peers(l.fd, peers, deadline, deliver);
  }
  ::close(l.fd);
}

}  // namespace qz
