/*
 * Plays the service side of a small binary protocol with answers taken from the ApplianceScript.
 * The constructor binds the socket and starts an acceptor thread, which gives each accepted
 * connection a worker thread running Serve. A worker reads a command number and a text field,
 * notes one text under that number and replies from the script. Count and Received read those
 * notes while workers may still be adding to them, so the map is used under m_lock.
 */
#include "scripted_appliance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "loopback.h"

namespace devtest {
namespace {

bool RecvN(int fd, void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, p + got, n - got, 0);
    // Zero means the peer closed, a negative value an error or the receive timeout set in
    // AcceptLoop; in each case the partial data counts as a failed read.
    if (r <= 0) return false;
    got += static_cast<size_t>(r);
  }
  return true;
}

bool RecvI32(int fd, int32_t& v) {
  uint8_t b[4];
  if (!RecvN(fd, b, 4)) return false;
  // Widening before the shift keeps a high first byte out of int's sign bit: FF FF FF FE becomes
  // 0xFFFFFFFE and then -2.
  v = static_cast<int32_t>(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]);
  return true;
}

bool RecvStr(int fd, std::string& s) {
  int32_t n = 0;
  // A length below 0 or above 1048576 ends the request before any memory is taken for it; 0 is a
  // valid empty string.
  if (!RecvI32(fd, n) || n < 0 || n > (1 << 20)) return false;
  s.assign(static_cast<size_t>(n), '\0');
  return n == 0 || RecvN(fd, s.data(), s.size());
}

void Send(int fd, const std::vector<uint8_t>& b) {
  size_t sent = 0;
  while (sent < b.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // would end the test process.
    const ssize_t n = ::send(fd, b.data() + sent, b.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<size_t>(n);
  }
}

std::vector<uint8_t> Str(const std::string& s) { return Cat({Be32(static_cast<uint32_t>(s.size())), Text(s)}); }
std::vector<uint8_t> I32(int32_t v) { return Be32(static_cast<uint32_t>(v)); }

}  // namespace

CScriptedAppliance::CScriptedAppliance(std::string address, uint16_t port, ApplianceScript script)
    : m_address(std::move(address)), m_script(std::move(script)) {
  m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, m_address.c_str(), &a.sin_addr);
  // On failure m_listen returns to -1, which Listening() reports, and no acceptor is started.
  if (::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(m_listen, 16) != 0) {
    ::close(m_listen);
    m_listen = -1;
    return;
  }
  m_acceptor = std::thread([this] { AcceptLoop(); });
}

CScriptedAppliance::~CScriptedAppliance() {
  m_stop = true;
  if (m_acceptor.joinable()) m_acceptor.join();
  if (m_listen >= 0) ::close(m_listen);
  // The acceptor has been joined, so the list can no longer grow. The threads are moved out and
  // joined without m_lock, because a worker may still need that lock in note().
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(m_lock);
    workers.swap(m_workers);
  }
  for (auto& w : workers) w.join();
}

int CScriptedAppliance::Count(int32_t cmd) const {
  std::lock_guard lock(m_lock);
  const auto it = m_requests.find(cmd);
  return it == m_requests.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<std::string> CScriptedAppliance::Received(int32_t cmd) const {
  std::lock_guard lock(m_lock);
  const auto it = m_requests.find(cmd);
  return it == m_requests.end() ? std::vector<std::string>{} : it->second;
}

void CScriptedAppliance::AcceptLoop() {
  while (!m_stop) {
    // The 50 ms limit lets the loop see m_stop soon even when no client connects.
    pollfd p{m_listen, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::lock_guard lock(m_lock);
    m_workers.emplace_back([this, fd] {
      Serve(fd);
      ::close(fd);
    });
  }
}

void CScriptedAppliance::Serve(int fd) {
  int32_t cmd = 0;
  if (!RecvI32(fd, cmd)) return;
  std::string field;  // user for a login, token otherwise
  if (!RecvStr(fd, field)) return;
  // Called before the final reply goes out, so a client that has its answer already finds the
  // request in Count().
  const auto note = [&](const std::string& text) {
    std::lock_guard lock(m_lock);
    m_requests[cmd].push_back(text);
  };
  const ApplianceScript& s = m_script;
  switch (cmd) {
    case 1: {
      std::string password;
      if (!RecvStr(fd, password)) return;
      note(field);
      if (field != s.user || password != s.password) return Send(fd, I32(s.loginRefusal));
      const std::string token = m_address + "#" + std::to_string(m_nextToken++);
      return Send(fd, Cat({I32(0), Str(token)}));
    }
    case 2:
      note(field);
      return Send(fd, I32(0));
    case 656:
      note(field);
      return Send(fd, Cat({I32(0), I32(s.cluster)}));
    case 657: {
      // This status goes out before the key is read; the result follows on the same connection.
      Send(fd, I32(0));
      std::string key;
      if (!RecvStr(fd, key)) return;
      note(key);
      if (s.otherResult == 0 || s.otherResult == -1) return Send(fd, I32(s.otherResult));
      return Send(fd, Cat({I32(s.otherResult), Str(s.otherText)}));
    }
    case 671:
      note(field);
      if (s.otherExResult == -2) return Send(fd, Cat({I32(0), I32(-2)}));
      return Send(fd, Cat({I32(0), I32(s.otherExResult), Str(s.otherExText)}));
    case 30: {
      std::string name, file;
      if (!RecvStr(fd, name) || !RecvStr(fd, file)) return;
      note(name + "|" + file);
      return Send(fd, Cat({I32(0), I32(s.uploadResult)}));
    }
    case 33: {
      std::string word;
      if (!RecvStr(fd, word)) return;
      note(word);
      return Send(fd, Cat({I32(0), I32(s.controlResult)}));
    }
    case 224: {
      note(field);
      Send(fd, I32(s.logStatus));
      if (s.logStatus != 0 || s.pushBack.empty()) return;
      CPusher push(m_address, s.pushPort);
      push.Send(s.pushBack);
      return;
    }
    default:
      note(field);  // keep-session and error fetches of the library's poll thread: no answer
      return;
  }
}

}  // namespace devtest
