#include "net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "config.h"
#include "library_state.h"
#include "log.h"
#include "sessions.h"

namespace qz {
namespace {

// Per thread, so that a failure elsewhere can't replace the code between a failed call and the log
// line that words it.
thread_local int t_last_socket_error = 0;

}  // namespace

int wait_ready(int fd, short events, std::chrono::milliseconds timeout) {
  // Held across the wait: a stop meanwhile cannot close the signal and hand its number on.
  const auto state = library_state();
  if (!state) {
    set_last_socket_error(10004);
    return -1;
  }
  pollfd fds[2] = {{fd, events, 0}, {state->stop_signal(), POLLIN, 0}};
  const int ms = timeout.count() < 0 ? -1 : static_cast<int>(std::min<long long>(timeout.count(), INT32_MAX));
  while (true) {
    const int r = ::poll(fds, 2, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      set_last_socket_error(winsock_code(errno));
      return -1;
    }
    if (r == 0) {
      set_last_socket_error(10060);
      return 0;
    }
    if (fds[1].revents) {
      set_last_socket_error(10004);
      return -1;
    }
    return 1;
  }
}

namespace {

// The framing carries no chunk boundaries: larger pieces move the same bytes with fewer calls.
constexpr size_t kFileChunk = 64 * 1024;

// Shifts make the result independent of the host's byte order: 616 (0x268) is appended as 00 00 02
// 68.
void put32(std::vector<uint8_t>& v, uint32_t x) {
  const uint8_t b[4] = {uint8_t(x >> 24), uint8_t(x >> 16), uint8_t(x >> 8), uint8_t(x)};
  v.insert(v.end(), b, b + 4);
}

}  // namespace

// ---- sources and sinks ---------------------------------------------------------------------

int MemorySource::receive(void* buf, int len) {
  if (len <= 0) return 0;
  // The chosen ending shows only once no byte is left: with 3 bytes stored and 4 asked for, the
  // first call gives 3 and the next one 0 or -1.
  if (m_pos == m_bytes.size()) return m_end == End::stall ? -1 : 0;
  const size_t n = std::min(static_cast<size_t>(len), m_bytes.size() - m_pos);
  if (n) std::memcpy(buf, m_bytes.data() + m_pos, n);
  m_pos += n;
  return static_cast<int>(n);
}

// Closes the connection held so far before taking over the other's, and empties the other so that
// one destructor alone closes the descriptor. Without the self check a move onto itself would
// close the live socket.
Connection& Connection::operator=(Connection&& o) noexcept {
  if (this != &o) {
    close();
    m_fd = o.m_fd;
    m_timeout = o.m_timeout;
    o.m_fd = -1;
  }
  return *this;
}

void Connection::close() {
  if (m_fd >= 0) {
    ::shutdown(m_fd, SHUT_RDWR);
    ::close(m_fd);
    // Makes a second close, or the destructor after an explicit one, do nothing. Closing the same
    // number twice could hit a descriptor that another thread has opened since.
    m_fd = -1;
  }
}

int Connection::release() {
  const int fd = m_fd;
  m_fd = -1;
  return fd;
}

// Reads first and waits only when nothing is queued. MSG_DONTWAIT keeps recv itself from blocking,
// even on a descriptor in blocking mode, so the time-out in wait_ready is what bounds the wait.
// After a wait the loop reads again, as only recv can tell data from a close (0) or an error.
int Connection::receive(void* buf, int len) {
  if (m_fd < 0) return -1;
  while (true) {
    const ssize_t r = ::recv(m_fd, buf, static_cast<size_t>(len), MSG_DONTWAIT);
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      set_last_socket_error(winsock_code(errno));
      return -1;
    }
    if (wait_ready(m_fd, POLLIN, m_timeout) != 1) return -1;
  }
}

int Connection::send(const void* buf, int len) {
  if (m_fd < 0) return -1;
  while (true) {
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; the SIGPIPE sent otherwise
    // ends the process by default. The kernel may take fewer than len bytes, and send_all goes on
    // from there.
    const ssize_t r = ::send(m_fd, buf, static_cast<size_t>(len), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r >= 0) return static_cast<int>(r);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) {
      set_last_socket_error(winsock_code(errno));
      return -1;
    }
    if (wait_ready(m_fd, POLLOUT, m_timeout) != 1) return -1;
  }
}

// ---- connecting ------------------------------------------------------------------------------

Connection connect_server(const char* server) {
  if (!server) return {};
  const auto state = library_state();
  if (!state) {
    set_last_socket_error(10093);  // the library has stopped: nothing connects any more
    return {};
  }
  const Config& cfg = state->config();
  const int port = port_for_server(server);
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    set_last_socket_error(winsock_code(errno));
    log_write("socket() failed : %s", last_socket_error_text());
    return {};
  }
  Connection conn(fd, cfg.io_timeout());

  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const int gai = ::getaddrinfo(server, nullptr, &hints, &res);
  if (gai != 0 || !res) {
    int code = 11001;
    if (gai == EAI_AGAIN) code = 11002;
    else if (gai == EAI_FAIL) code = 11003;
#ifdef EAI_NODATA
    else if (gai == EAI_NODATA) code = 11004;
#endif
    set_last_socket_error(code);
    log_write("gethostbyname() failed : %s\n", last_socket_error_text());
    if (res) ::freeaddrinfo(res);
    return {};
  }
  sockaddr_in addr = *reinterpret_cast<const sockaddr_in*>(res->ai_addr);
  ::freeaddrinfo(res);
  addr.sin_port = htons(static_cast<uint16_t>(port));

  if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) {
      set_last_socket_error(winsock_code(errno));
      return {};
    }
    if (wait_ready(fd, POLLOUT, cfg.connect_wait()) != 1) return {};
    int err = 0;
    socklen_t len = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) {
      set_last_socket_error(winsock_code(err ? err : errno));
      return {};
    }
  }
  return conn;
}

// ---- wire types --------------------------------------------------------------------------

int send_all(ByteSink& sink, const void* buf, int len) {
  if (!buf) return -12;
  const auto* p = static_cast<const uint8_t*>(buf);
  int done = 0;
  while (done < len) {
    const int r = sink.send(p + done, len - done);
    if (r < 0) return -1;
    // Trying again after a 0 could loop forever; the short count tells the caller that not
    // everything went.
    if (r == 0) break;
    done += r;
  }
  return done;
}

// TCP may split a field anywhere: when 4 bytes arrive as 1 and 3, the loop asks for 4, then for 3
// at offset 1, and returns 4. On -1 the buffer may already hold the bytes that came before the
// error.
int recv_all(ByteSource& src, void* buf, int len) {
  if (!buf) return -12;
  auto* p = static_cast<uint8_t*>(buf);
  int done = 0;
  while (done < len) {
    const int r = src.receive(p + done, len - done);
    if (r < 0) return -1;
    if (r == 0) break;
    done += r;
  }
  return done;
}

int32_t decode_int32(const uint8_t (&b)[4]) {
  // The bytes are widened to unsigned first, so that a high top byte isn't shifted into the sign
  // bit of an int. 00 00 0B B8 gives 3000 and FF FF FF FF gives -1.
  return static_cast<int32_t>((uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3]);
}

int recv_int32(ByteSource& src, int32_t& dst) {
  uint8_t b[4];
  const int r = recv_all(src, b, 4);
  if (r == 4) dst = decode_int32(b);
  return r;
}

int recv_int16(ByteSource& src, int16_t& dst) {
  uint8_t b[2];
  const int r = recv_all(src, b, 2);
  if (r == 2) dst = static_cast<int16_t>((b[0] << 8) | b[1]);
  return r;
}

// Keeps the bytes in wire order, for values that must not be converted.
int recv_raw4(ByteSource& src, void* dst) { return recv_all(src, dst, 4); }

// Six 32-bit words, 24 bytes, in the same order as Request::time writes them.
int recv_qztime(ByteSource& src, qztime& dst) {
  int32_t* f[6] = {&dst.year, &dst.month, &dst.day, &dst.hour, &dst.minute, &dst.second};
  int r = 0;
  for (auto* p : f) r = recv_int32(src, *p);
  return r;
}

// Drains through a small stack buffer, whatever the size of n. For n = 1300 it reads 512, 512 and
// 276 and returns 1300; if the peer closes after 600 bytes, the second read gives 88, left is 700
// and the result is 600.
int recv_discard(ByteSource& src, int64_t n) {
  uint8_t sink[512];
  int64_t left = n;
  while (left > 0) {
    const int want = static_cast<int>(std::min<int64_t>(left, sizeof sink));
    const int r = recv_all(src, sink, want);
    if (r <= 0) return r;
    left -= r;
    if (r < want) break;
  }
  return static_cast<int>(std::min<int64_t>(n - left, INT32_MAX));
}

Request& Request::i32(int32_t v) {
  put32(m_bytes, static_cast<uint32_t>(v));
  return *this;
}

// High byte first: 0x1234 is appended as 12 34.
Request& Request::i16(int16_t v) {
  m_bytes.push_back(uint8_t(uint16_t(v) >> 8));
  m_bytes.push_back(uint8_t(v));
  return *this;
}

Request& Request::byte(uint8_t v) {
  m_bytes.push_back(v);
  return *this;
}

Request& Request::raw(const void* p, size_t n) {
  const auto* b = static_cast<const uint8_t*>(p);
  m_bytes.insert(m_bytes.end(), b, b + n);
  return *this;
}

// A null string is sent like an empty one, as length 0 with no bytes after it. "abc" becomes 00 00
// 00 03 61 62 63.
Request& Request::str(const char* s) {
  const size_t n = s ? std::strlen(s) : 0;
  i32(static_cast<int32_t>(n));
  return raw(s, n);
}

Request& Request::time(const qztime& t) {
  return i32(t.year).i32(t.month).i32(t.day).i32(t.hour).i32(t.minute).i32(t.second);
}

// An empty request succeeds without touching the sink. A short send and a socket error both become
// -101, and the bytes stay in place until clear.
int Request::send_to(ByteSink& sink) const {
  const int n = static_cast<int>(m_bytes.size());
  if (n == 0) return 0;
  return send_all(sink, m_bytes.data(), n) == n ? 0 : -101;
}

// ---- file framing ------------------------------------------------------------------------

int send_file(ByteSink& sink, const char* path) {
  if (!path) return -16;
  FILE* f = std::fopen(path, "rb");
  log_write("filepath = %s\n", path);
  if (!f) {
    log_write("sendFile open file failed");
    return -16;
  }
  struct stat st {};
  long long size = 0;
  // When the size can't be read it stays 0, and the receiver gets an empty frame.
  if (::fstat(::fileno(f), &st) == 0) size = st.st_size;
  if (size > INT32_MAX) size = INT32_MAX;  // the framing carries a 32-bit size
  Request head;
  head.i32(static_cast<int32_t>(size));
  head.send_to(sink);
  log_write("file size = %d\n", static_cast<int>(size));
  char chunk[kFileChunk];
  long long left = size;
  while (left > 0) {
    // Bounded by what is left of the announced size, so a file that grows meanwhile doesn't push
    // extra bytes into the stream.
    const size_t got = std::fread(chunk, 1, static_cast<size_t>(std::min<long long>(left, sizeof chunk)), f);
    if (got == 0) break;
    if (send_all(sink, chunk, static_cast<int>(got)) != static_cast<int>(got)) break;
    left -= static_cast<long long>(got);
  }
  std::fclose(f);
  return 0;
}

namespace {

// A file of its own beside path, "<path>.XXXXXX", never one already there under that name, and
// made as the host process makes any file (0644 under its umask, which mkstemp's 0600 ignores).
int create_beside(const char* path, std::string& name) {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = std::string(path) + ".";
    for (int i = 0; i < 6; ++i) name += kChars[pick(seed)];
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Receives up to size bytes into fd: the count that arrived, or -1 when a write failed.
int64_t receive_into(ByteSource& src, int fd, int32_t size) {
  char chunk[kFileChunk];
  int64_t got = 0;
  while (got < size) {
    const int r = recv_all(src, chunk, static_cast<int>(std::min<int64_t>(size - got, sizeof chunk)));
    if (r <= 0) break;
    if (::write(fd, chunk, static_cast<size_t>(r)) != r) return -1;
    got += r;
  }
  return got;
}

}  // namespace

int recv_file(ByteSource& src, const char* path) {
  int32_t size = 0;
  recv_int32(src, size);
  if (size < 1) return size;
  if (!path) return -16;
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return -16;
  receive_into(src, fd, size);
  ::close(fd);
  return size;
}

int recv_whole_file(ByteSource& src, const char* path) {
  int32_t size = 0;
  if (recv_int32(src, size) != 4 || size < 0) return -101;
  if (size == 0) return 0;
  if (!path) return -16;
  std::string partial;
  const int fd = create_beside(path, partial);
  if (fd < 0) return -16;
  const int64_t got = receive_into(src, fd, size);
  int r = ::close(fd) == 0 && got >= 0 ? size : -16;
  if (r > 0 && got < size) r = -101;
  if (r > 0 && ::rename(partial.c_str(), path) != 0) r = -16;
  if (r < 0) ::unlink(partial.c_str());
  return r;
}

// ---- error texts -------------------------------------------------------------------------

int winsock_code(int err) {
  switch (err) {
    case EINTR: return 10004;
    case EACCES: return 10013;
    case EFAULT: return 10014;
    case EINVAL: return 10022;
    case EMFILE: return 10024;
    case EAGAIN: return 10035;
    case EINPROGRESS: return 10036;
    case EALREADY: return 10037;
    case ENOTSOCK: return 10038;
    case EPROTOTYPE: return 10041;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return 10048;
    case EADDRNOTAVAIL: return 10049;
    case ENETDOWN: return 10050;
    case ENETUNREACH: return 10051;
    case ECONNRESET: return 10054;
    case ENOBUFS: return 10055;
    case EISCONN: return 10056;
    case ENOTCONN: return 10057;
    case ETIMEDOUT: return 10060;
    case ECONNREFUSED: return 10061;
    case EHOSTUNREACH: return 10065;
    default: return err;
  }
}

// Returns string literals, which no caller frees, and an empty string rather than null for other
// codes, so the result can go straight into a %s.
const char* winsock_error_text(int code) {
  switch (code) {
    case 10004: return "WSAEINTR (The blocking Windows Socket 1.1 call was canceled through WSACancelBlockingCall.)";
    case 10013: return "WSAEACCES (Attempt to connect datagram socket to broadcast address failed because setsockopt option SO_BROADCAST is not enabled.)";
    case 10014: return "WSAEFAULT (The name or the namelen parameter is not a valid part of the user address space, the namelen parameter is too small, or the name parameter contains incorrect address format for the associated address family.)";
    case 10022: return "WSAEINVAL (The parameter s is a listening socket.)";
    case 10024: return "WSAEMFILE (No more socket descriptors are available.)";
    case 10035: return "WSAEWOULDBLOCK (The socket is marked as nonblocking and the connection cannot be completed immediately.)";
    case 10036: return "WSAEINPROGRESS (A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a callback function.)";
    case 10037: return "WSAEALREADY (A nonblocking connect call is in progress on the specified socket. Note In order to preserve backward compatibility, this error is reported as WSAEINVAL to Windows Sockets 1.1 applications that link to either Winsock.dll or Wsock32.dll.)";
    case 10038: return "WSAENOTSOCK (The descriptor is not a socket.)";
    case 10041: return "WSAEPROTOTYPE (The specified protocol is the wrong type for this socket.)";
    case 10043: return "WSAEPROTONOSUPPORT (The specified protocol is not supported.)";
    case 10044: return "WSAESOCKTNOSUPPORT (The specified socket type is not supported in this address family.)";
    case 10047: return "WSAEAFNOSUPPORT (Addresses in the specified family cannot be used with this socket.)";
    case 10048: return "WSAEADDRINUSE (The socket's local address is already in use and the socket was not marked to allow address reuse with SO_REUSEADDR. This error usually occurs when executing bind, but could be delayed until this function if the bind was to a partially wildcard address (involving ADDR_ANY) and if a specific address needs to be committed at the time of this function.)";
    case 10049: return "WSAEADDRNOTAVAIL (The remote address is not a valid address (such as ADDR_ANY).)";
    case 10050: return "WSAENETDOWN (The network subsystem or the associated service provider has failed.)";
    case 10051: return "WSAENETUNREACH (The network cannot be reached from this host at this time.)";
    case 10055: return "WSAENOBUFS (No buffer space is available. The socket cannot be connected.)";
    case 10056: return "WSAEISCONN (The socket is already connected (connection-oriented sockets only).)";
    case 10060: return "WSAETIMEDOUT (Attempt to connect timed out without establishing a connection.)";
    case 10061: return "WSAECONNREFUSED (The attempt to connect was forcefully rejected.)";
    case 10093: return "WSANOTINITIALISED (A successful WSAStartup call must occur before using this function.)";
    case 11001: return "WSAHOST_NOT_FOUND (Authoritative answer host not found.)";
    case 11002: return "WSATRY_AGAIN (Nonauthoritative host not found, or server failure.)";
    case 11003: return "WSANO_RECOVERY (A nonrecoverable error occurred.)";
    case 11004: return "WSANO_DATA (Valid name, no data record of requested type.)";
    default: return "";
  }
}

const char* last_socket_error_text() { return winsock_error_text(t_last_socket_error); }
void set_last_socket_error(int code) { t_last_socket_error = code; }

void transport_stop() {
  if (const auto state = library_state()) state->signal_stop();
}

}  // namespace qz
