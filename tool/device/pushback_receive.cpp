#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string>

#include "device/pushback.h"

namespace {

using tessaly::Millis;

constexpr int kLookMillis = 200;  // how often a quiet transfer looks at its clock and its stop

// Receives exactly n bytes unless the peer closes, the socket fails, the sender stays silent
// longer than the transfer time-out, or the owner stops; returns what arrived.
size_t RecvAll(int socket, uint8_t* buffer, size_t n, const SRecvBounds& bounds) {
  size_t got = 0;
  Millis lastByte = bounds.clock.Now();
  while (got < n) {
    pollfd p{socket, POLLIN, 0};
    const int ready = ::poll(&p, 1, kLookMillis);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    if (ready == 0) {
      if ((bounds.stop && bounds.stop->load()) || bounds.clock.Now() - lastByte > kPushbackTransferTimeout) break;
      continue;
    }
    const ssize_t r = ::recv(socket, buffer + got, n - got, MSG_DONTWAIT);
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
    lastByte = bounds.clock.Now();
  }
  return got;
}

// The status word travels least significant byte first; -1 when its 4 bytes do not arrive.
int32_t ReadStatusWord(int socket, const SRecvBounds& bounds) {
  std::array<uint8_t, 4> b{};
  if (RecvAll(socket, b.data(), b.size(), bounds) != b.size()) return -1;
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

bool WriteAll(int fd, const uint8_t* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// "<path>.partXXXXXX", made new, as the program makes any file (0644 under the umask, which
// mkstemp's 0600 ignores).
int CreatePartial(const std::string& path, std::string& partial) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    partial = path + ".part";
    for (int i = 0; i < 6; ++i) partial += kChars[pick(seed)];
    const int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The record lets go of the socket under the lock before it is closed: a wait that gives up
// never shuts a number that has passed on to another connection.
void Finish(const std::shared_ptr<DownTask>& record, int socket, int status, std::string message) {
  {
    std::lock_guard lock(g_downTaskLock);
    record->m_socket = -1;
    record->m_nStatus = status;
    record->m_strMessage = std::move(message);
  }
  ::close(socket);
}

}  // namespace

int ReceiveArchive(int socket, const std::string& path, const SRecvBounds& bounds, const PlaceArchive& place) {
  std::array<uint8_t, 4> head{};
  if (RecvAll(socket, head.data(), head.size(), bounds) != head.size()) return -1;
  const int32_t size = static_cast<int32_t>(uint32_t(head[0]) << 24 | uint32_t(head[1]) << 16 |
                                            uint32_t(head[2]) << 8 | uint32_t(head[3]));
  // An empty or negative size announces no archive; that is no stored log.
  if (size < 1) return -1;

  // A file of its own, newly made: two pushes of one address into one folder never write into
  // the same file, and a file or link already there under some name is never touched.
  std::string partial;
  const int fd = CreatePartial(path, partial);
  if (fd < 0) return -16;
  std::array<uint8_t, 64 * 1024> chunk;
  size_t left = static_cast<size_t>(size);
  bool written = true;
  while (left > 0 && written) {
    const size_t want = std::min(left, chunk.size());
    const size_t got = RecvAll(socket, chunk.data(), want, bounds);
    written = WriteAll(fd, chunk.data(), got);
    left -= got;
    if (got < want) break;  // closed, failed or silent too long: the rest never comes
  }
  const bool closed = ::close(fd) == 0;
  if (left > 0 || !written || !closed) {
    ::unlink(partial.c_str());
    return written && closed ? -1 : -16;
  }
  if (place) {
    if (place(partial, path)) return 0;
    ::unlink(partial.c_str());
    return -1;
  }
  if (::rename(partial.c_str(), path.c_str()) != 0) {
    ::unlink(partial.c_str());
    return -16;
  }
  return 0;
}

void LogRecvThread(std::shared_ptr<DownTask> record, const SRecvBounds& bounds) {
  if (!record) return;
  int socket = -1;
  std::string path;
  {
    std::lock_guard lock(g_downTaskLock);
    if (record->m_socket < 0 || record->m_strPeerIp.empty() || record->m_nStatus != 0) {
      if (record->m_socket >= 0) ::close(record->m_socket);
      record->m_socket = -1;
      record->m_nStatus = -1;
      record->m_strMessage = "参数错误";
      return;
    }
    socket = record->m_socket;
    path = record->m_strDir + "maintain_" + record->m_strPeerIp + ".log.tar.gz";
  }
  // Read here, not on the listener, so that a silent sender holds up only its own transfer.
  const int32_t status = ReadStatusWord(socket, bounds);
  if (status != 0) {
    Finish(record, socket, -1, PushbackStatusText(status));
    return;
  }
  {
    std::lock_guard lock(g_downTaskLock);
    record->m_nStatus = 2;
  }
  // Stored under the lock a wait gives up under: a given-up transfer never lands, and a stored
  // one is seen stored by its wait, never as still running.
  const auto place = [&record](const std::string& partial, const std::string& target) {
    std::lock_guard lock(g_downTaskLock);
    if (record->m_bGivenUp || ::rename(partial.c_str(), target.c_str()) != 0) return false;
    record->m_socket = -1;
    record->m_nStatus = 1;
    record->m_strMessage = "下载成功";
    return true;
  };
  if (ReceiveArchive(socket, path, bounds, place) == 0)
    Finish(record, socket, 1, "下载成功");
  else
    Finish(record, socket, -1, "下载失败");
}
