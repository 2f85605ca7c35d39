// Transport: connections, byte sources and sinks, and the wire types. Knows nothing of commands.
#pragma once

#include <quorvex.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qz {

// Where reply bytes come from: a connection, or a buffer in memory for tests and fuzzing.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // >0 bytes received, 0 the peer closed, -1 a socket error or time-out.
  virtual int receive(void* buf, int len) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // >0 bytes sent, 0 nothing could be sent, -1 a socket error or time-out.
  virtual int send(const void* buf, int len) = 0;
};

class MemorySource final : public ByteSource {
 public:
  // What the source does once its bytes are gone: the peer closes (0), or stalls until the
  // receive time-out passes (-1).
  enum class End { close, stall };
  explicit MemorySource(std::span<const uint8_t> bytes, End end = End::close) : m_bytes(bytes), m_end(end) {}
  int receive(void* buf, int len) override;
  size_t consumed() const { return m_pos; }

 private:
  std::span<const uint8_t> m_bytes;
  End m_end;
  size_t m_pos = 0;
};

class NullSink final : public ByteSink {
 public:
  int send(const void*, int len) override { return len; }
};

// One TCP connection, owned by the call that made it; closed (both directions shut down) on
// destruction. Every receive and send waits at most the time-out; library stop aborts waits.
class Connection final : public ByteSource, public ByteSink {
 public:
  Connection() = default;
  Connection(int fd, std::chrono::milliseconds timeout) : m_fd(fd), m_timeout(timeout) {}
  Connection(Connection&& o) noexcept : m_fd(o.m_fd), m_timeout(o.m_timeout) { o.m_fd = -1; }
  Connection& operator=(Connection&& o) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() override { close(); }

  bool valid() const { return m_fd >= 0; }
  int fd() const { return m_fd; }
  void set_timeout(std::chrono::milliseconds t) { m_timeout = t; }
  int receive(void* buf, int len) override;
  int send(const void* buf, int len) override;
  void close();
  // Gives up ownership without closing (a socket that belongs to the caller).
  int release();

 private:
  int m_fd = -1;
  std::chrono::milliseconds m_timeout{30000};
};

// Connects to the server's management port (port table, else the default port); an invalid
// connection means -101 (the reason is in the library log).
Connection connect_server(const char* server);

// Loops until the whole buffer went, a call returns 0 or fails: bytes done, or -1.
int send_all(ByteSink& sink, const void* buf, int len);
int recv_all(ByteSource& src, void* buf, int len);

// 4 on success (value converted from network order); -1 on a socket error; the short count 0..3
// when the peer closed early, the destination then unchanged.
int recv_int32(ByteSource& src, int32_t& dst);
// The int32 of four bytes in network order.
int32_t decode_int32(const uint8_t (&b)[4]);
int recv_int16(ByteSource& src, int16_t& dst);
int recv_raw4(ByteSource& src, void* dst);
int recv_qztime(ByteSource& src, qztime& dst);  // result of the last of the six reads
// Reads and drops n bytes (a reply part the caller has no room for).
int recv_discard(ByteSource& src, int64_t n);

// Request bytes built in memory and sent in one piece.
class Request {
 public:
  Request& i32(int32_t v);
  Request& i16(int16_t v);
  Request& byte(uint8_t v);
  Request& raw(const void* p, size_t n);
  Request& str(const char* s);  // int32 length, then the bytes; no terminator
  Request& time(const qztime& t);
  const std::vector<uint8_t>& bytes() const { return m_bytes; }
  // 0 when all went, -101 otherwise.
  int send_to(ByteSink& sink) const;
  void clear() { m_bytes.clear(); }

 private:
  std::vector<uint8_t> m_bytes;
};

// Sends a local file framed as int32 size and the bytes in 512-byte chunks; 0 or -16.
int send_file(ByteSink& sink, const char* path);
// Receives a framed file into path: the announced size, a size below 1 as received, or -16.
int recv_file(ByteSource& src, const char* path);
// As recv_file, but the file is written beside path and put in its place only once every
// announced byte arrived, so a file already at path stays otherwise: the size (0 makes no file),
// -101 when the transfer ends short or announces a size below 0, -16 when it cannot be stored.
int recv_whole_file(ByteSource& src, const char* path);

// Windows Sockets code for an errno value, and the fixed text of a code (empty when unknown).
int winsock_code(int err);
const char* winsock_error_text(int code);
// Text of the calling thread's last socket error.
const char* last_socket_error_text();
void set_last_socket_error(int code);

// Waits until fd is ready for `events` (POLLIN/POLLOUT); 1 ready, 0 time-out (a negative
// time-out waits without limit), -1 error or library stop.
int wait_ready(int fd, short events, std::chrono::milliseconds timeout);

// Wakes every wait of the transport and makes later waits fail at once (library stop).
void transport_stop();

}  // namespace qz
