#pragma once
// Socket ownership and the few socket steps the simulator needs (IPv4, loopback use).

#include <atomic>
#include <cstdint>
#include <string>

namespace qzsim {

struct SEndpoint {
    std::string ip;       // dotted IPv4
    uint16_t port = 0;
    std::string Text() const { return ip + ":" + std::to_string(port); }
};

// Owns one file descriptor; move-only.
class CSocket {
public:
    CSocket() = default;
    explicit CSocket(int fd) : m_fd(fd) {}
    CSocket(CSocket&& other) noexcept : m_fd(other.Release()) {}
    CSocket& operator=(CSocket&& other) noexcept;
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;
    ~CSocket() { Close(); }

    int Fd() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    int Release();
    void Close();

private:
    int m_fd = -1;
};

bool IsDottedIpv4(const std::string& text);
// "a.b.c.d:port"; port 0 allowed only when allowZeroPort.
bool ParseEndpoint(const std::string& text, SEndpoint& out, bool allowZeroPort);

// Bound and listening socket, or invalid with a reason in err.
CSocket ListenOn(const SEndpoint& at, std::string& err);
uint16_t LocalPort(int fd);
std::string PeerText(int fd);
std::string PeerIp(int fd);

// Connects from localIp (any free port) to `to`, waiting at most timeoutMs.
CSocket ConnectFrom(const std::string& localIp, const SEndpoint& to, int timeoutMs, std::string& err);

// Sleeps up to ms, in short steps, returning early (false) once stop is set.
bool PauseUnlessStopped(int ms, const std::atomic<bool>& stop);

}  // namespace qzsim
