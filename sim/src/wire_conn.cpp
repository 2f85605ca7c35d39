/*
 * Carries the simulated unit's side of a TCP conversation: reads and writes 32-bit integers,
 * length-prefixed texts and sized byte runs over one owned socket. Every receive goes through
 * WaitReadable and every send through WaitWritable, which poll in short slices so that the shared
 * stop flag and the timeout are both noticed. Typed reads build on ReadExact, typed writes on
 * WriteAll, so partial transfers are handled there and in ReadInto. Reads report an EIo reason,
 * while writes only say whether all bytes were handed to the socket.
 */
#include "wire_conn.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <vector>

namespace qzsim {

namespace {
// Longest single poll, and so roughly how late a wait notices the stop flag or overruns its
// deadline.
constexpr int kSliceMs = 100;
constexpr int kDrainMs = 500;
constexpr size_t kDrainMaxBytes = 1 << 20;
constexpr size_t kChunk = 64 * 1024;
constexpr size_t kDropChunk = 4 * 1024 * 1024;
}  // namespace

const char* IoText(EIo io) {
    switch (io) {
    case EIo::Ok: return "ok";
    case EIo::Closed: return "peer closed";
    case EIo::TimedOut: return "timed out";
    case EIo::Failed: return "socket error";
    case EIo::Stopped: return "stopped";
    case EIo::TooLong: return "length out of range";
    }
    return "?";
}

// Network byte order, so 671 (0x29F) becomes the bytes 00 00 02 9F.
std::string WireInt32(int32_t value) {
    const uint32_t wire = htonl(static_cast<uint32_t>(value));
    return std::string(reinterpret_cast<const char*>(&wire), sizeof wire);
}

// The prefix counts the text's bytes, not itself: "alarm" gives 00 00 00 05 and then five bytes,
// nine in all.
std::string WireStr(std::string_view text) {
    return WireInt32(static_cast<int32_t>(text.size())).append(text);
}

CWireConn::CWireConn(CSocket sock, int timeoutMs, const std::atomic<bool>& stop)
    : m_sock(std::move(sock)), m_timeoutMs(timeoutMs), m_stop(stop) {}

// The deadline starts afresh on each call, so it limits the silence between two pieces, not a
// whole message. Ok can also mean a hang-up or socket error, which the following recv then
// reports.
EIo CWireConn::WaitReadable() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
        if (m_stop.load()) return EIo::Stopped;
        pollfd pfd{m_sock.Fd(), POLLIN, 0};
        int ready = ::poll(&pfd, 1, kSliceMs);
        if (ready > 0) return EIo::Ok;
        if (ready < 0 && errno != EINTR) return EIo::Failed;
        if (std::chrono::steady_clock::now() >= until) return EIo::TimedOut;
    }
}

bool CWireConn::WaitWritable() {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_timeoutMs);
    for (;;) {
        if (m_stop.load()) return false;
        pollfd pfd{m_sock.Fd(), POLLOUT, 0};
        int ready = ::poll(&pfd, 1, kSliceMs);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= until) return false;
    }
}

// TCP may deliver fewer bytes than asked, so this loops until n have arrived; n of 0 returns Ok
// without touching the socket. After a failure buf may be partly filled.
EIo CWireConn::ReadExact(void* buf, size_t n) {
    auto* out = static_cast<unsigned char*>(buf);
    size_t done = 0;
    while (done < n) {
        EIo wait = WaitReadable();
        if (wait != EIo::Ok) return wait;
        ssize_t got = ::recv(m_sock.Fd(), out + done, n - done, 0);
        if (got == 0) return EIo::Closed;
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return EIo::Failed;
        }
        done += static_cast<size_t>(got);
    }
    return EIo::Ok;
}

EIo CWireConn::ReadInt32(int32_t& value) {
    uint32_t wire = 0;
    EIo io = ReadExact(&wire, sizeof wire);
    if (io == EIo::Ok) value = static_cast<int32_t>(ntohl(wire));
    return io;
}

EIo CWireConn::ReadStr(std::string& out, size_t maxLen) {
    int32_t len = 0;
    EIo io = ReadInt32(len);
    if (io != EIo::Ok) return io;
    // Checked before the allocation, so a stated length can't make us reserve more than maxLen.
    if (len < 0 || static_cast<size_t>(len) > maxLen) return EIo::TooLong;
    std::string text(static_cast<size_t>(len), '\0');
    io = ReadExact(text.data(), text.size());
    // The caller's string changes only once the whole text has arrived.
    if (io == EIo::Ok) out = std::move(text);
    return io;
}

EIo CWireConn::ReadInto(std::FILE* sink, uint64_t size, uint64_t& got) {
    std::vector<unsigned char> chunk(sink ? kChunk : 0);
    got = 0;
    while (got < size) {
        EIo wait = WaitReadable();
        if (wait != EIo::Ok) return wait;
        // Bytes that are dropped are discarded in the kernel, never copied, so that a client
        // measured against this peer is not measured against its copying.
        const size_t piece = sink ? kChunk : kDropChunk;
        // Capped by what is left of the file, so bytes of a following message stay in the socket.
        // With a sink, 150000 bytes are asked for as at most 65536, 65536 and 18928.
        size_t want = static_cast<size_t>(std::min<uint64_t>(piece, size - got));
        ssize_t n = sink ? ::recv(m_sock.Fd(), chunk.data(), want, 0) : ::recv(m_sock.Fd(), nullptr, want, MSG_TRUNC);
        if (n == 0) return EIo::Closed;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return EIo::Failed;
        }
        if (sink && std::fwrite(chunk.data(), 1, static_cast<size_t>(n), sink) != static_cast<size_t>(n)) {
            return EIo::Failed;
        }
        // Counted after the write to sink, so a chunk that fwrite failed on is not included.
        got += static_cast<uint64_t>(n);
    }
    return EIo::Ok;
}

bool CWireConn::WriteAll(const void* buf, size_t n) {
    const auto* in = static_cast<const unsigned char*>(buf);
    size_t done = 0;
    while (done < n) {
        if (!WaitWritable()) return false;
        // MSG_NOSIGNAL turns a send to a closed peer into an error return instead of a SIGPIPE
        // that could end the process.
        ssize_t sent = ::send(m_sock.Fd(), in + done, n - done, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            return false;
        }
        done += static_cast<size_t>(sent);
    }
    return true;
}

bool CWireConn::WriteInt32(int32_t value) {
    const std::string wire = WireInt32(value);
    return WriteAll(wire.data(), wire.size());
}

bool CWireConn::WriteStr(std::string_view text) {
    const std::string wire = WireStr(text);
    return WriteAll(wire.data(), wire.size());
}

// A second call, such as the destructor's after an explicit one, finds no valid socket and
// returns.
void CWireConn::Close() {
    if (!m_sock.Valid()) return;
    ::shutdown(m_sock.Fd(), SHUT_WR);
    pollfd pending{m_sock.Fd(), POLLIN, 0};
    if (::poll(&pending, 1, 0) <= 0) {
        // A request read to its end leaves nothing behind; close at once.
        m_sock.Close();
        return;
    }
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs);
    unsigned char sink[4096];
    size_t drained = 0;
    // Bounded in bytes and in time, so a peer that keeps sending can't hold the close open; the
    // peer's own end of stream stops it earlier.
    while (drained < kDrainMaxBytes && std::chrono::steady_clock::now() < until) {
        pollfd pfd{m_sock.Fd(), POLLIN, 0};
        if (::poll(&pfd, 1, kSliceMs) <= 0) continue;
        ssize_t n = ::recv(m_sock.Fd(), sink, sizeof sink, 0);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
    m_sock.Close();
}

}  // namespace qzsim
