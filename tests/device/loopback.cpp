/*
 * Lets a test play a device that connects to a loopback port from an address of its choice, and
 * builds the bytes to send. Messages are put together from little-endian, big-endian and text
 * pieces, then pushed through one socket.
 */
#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace devtest {

// Binding before connecting is what makes the receiver see `from` as the peer address. The source
// port stays 0, so the system picks one.
CPusher::CPusher(const std::string& from, uint16_t port) {
  m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (m_fd < 0) return;
  sockaddr_in src{};
  src.sin_family = AF_INET;
  ::inet_pton(AF_INET, from.c_str(), &src.sin_addr);
  sockaddr_in dst{};
  dst.sin_family = AF_INET;
  dst.sin_port = htons(port);
  dst.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(m_fd, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
      ::connect(m_fd, reinterpret_cast<sockaddr*>(&dst), sizeof dst) != 0)
    Close();
}

CPusher::~CPusher() { Close(); }

void CPusher::Close() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

bool CPusher::Send(const std::vector<uint8_t>& bytes) {
  size_t sent = 0;
  while (sent < bytes.size()) {
    // One call may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed peer
    // into a false result instead of a SIGPIPE.
    const ssize_t n = ::send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<size_t>(n);
  }
  return true;
}

bool CPusher::SeesClose(int limitMs) {
  pollfd p{m_fd, POLLIN, 0};
  if (::poll(&p, 1, limitMs) <= 0) return false;
  char c;
  // End of stream or an error counts as closed. A byte that arrives instead is consumed and gives
  // false.
  return ::recv(m_fd, &c, 1, 0) <= 0;
}

std::vector<uint8_t> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
std::vector<uint8_t> Be32(uint32_t v) {
  return {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
}
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
std::vector<uint8_t> Text(const std::string& s) { return {s.begin(), s.end()}; }

}  // namespace devtest
