#pragma once
// The workstation side written out by hand, byte by byte, so that the simulator is
// checked against the protocol and not against any other code of the tree.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace simtest {

constexpr int kWaitMs = 5000;

class CRawConn {
public:
    CRawConn() = default;
    explicit CRawConn(int fd) : m_fd(fd) {}
    CRawConn(const std::string& ip, uint16_t port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) Close();
    }
    CRawConn(CRawConn&& o) noexcept : m_fd(o.m_fd) { o.m_fd = -1; }
    CRawConn& operator=(CRawConn&& o) noexcept {
        std::swap(m_fd, o.m_fd);
        return *this;
    }
    ~CRawConn() { Close(); }

    bool Connected() const { return m_fd >= 0; }
    void Close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    CRawConn& Int32(int32_t v) {
        uint32_t be = htonl(static_cast<uint32_t>(v));
        return Bytes(std::string_view(reinterpret_cast<const char*>(&be), 4));
    }
    CRawConn& Str(std::string_view s) { return Int32(static_cast<int32_t>(s.size())).Bytes(s); }
    CRawConn& Bytes(std::string_view s) {
        size_t done = 0;
        while (m_fd >= 0 && done < s.size()) {
            ssize_t n = ::send(m_fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        return *this;
    }

    // Exactly n bytes, or nullopt when the peer closes or stays silent for waitMs.
    std::optional<std::string> Read(size_t n, int waitMs = kWaitMs) {
        std::string out;
        while (out.size() < n) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (m_fd < 0 || ::poll(&pfd, 1, waitMs) <= 0) return std::nullopt;
            char buf[65536];
            ssize_t got = ::recv(m_fd, buf, std::min(sizeof buf, n - out.size()), 0);
            if (got <= 0) return std::nullopt;
            out.append(buf, static_cast<size_t>(got));
        }
        return out;
    }
    std::optional<int32_t> ReadInt32(int waitMs = kWaitMs) {
        auto b = Read(4, waitMs);
        if (!b) return std::nullopt;
        uint32_t be = 0;
        std::memcpy(&be, b->data(), 4);
        return static_cast<int32_t>(ntohl(be));
    }
    std::optional<std::string> ReadStr() {
        auto n = ReadInt32();
        if (!n || *n < 0 || *n > (1 << 26)) return std::nullopt;
        return Read(static_cast<size_t>(*n));
    }
    // True when the peer ends the connection (no further byte) within waitMs.
    bool PeerClosed(int waitMs = kWaitMs) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (m_fd < 0 || ::poll(&pfd, 1, waitMs) <= 0) return false;
        char c;
        return ::recv(m_fd, &c, 1, 0) <= 0;
    }

    // Reads and drops whatever comes until the peer ends the connection; false after waitMs.
    bool EndsWithin(int waitMs) {
        auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
        while (m_fd >= 0) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd pfd{m_fd, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return false;
            char buf[4096];
            if (::recv(m_fd, buf, sizeof buf, 0) <= 0) return true;
        }
        return false;
    }

private:
    int m_fd = -1;
};

// A listener on 127.0.0.1 and a free port, standing for the workstation's receiver.
class CRawListener {
public:
    CRawListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
        ::listen(m_fd, 8);
        socklen_t len = sizeof sa;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&sa), &len);
        m_port = ntohs(sa.sin_port);
    }
    ~CRawListener() { ::close(m_fd); }
    uint16_t Port() const { return m_port; }

    // The next connection and its source address, or an unconnected one after waitMs.
    CRawConn Accept(std::string& peerIp, int waitMs = kWaitMs) {
        pollfd pfd{m_fd, POLLIN, 0};
        if (::poll(&pfd, 1, waitMs) <= 0) return {};
        sockaddr_in sa{};
        socklen_t len = sizeof sa;
        int fd = ::accept4(m_fd, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_CLOEXEC);
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
        peerIp = text;
        return CRawConn(fd);
    }

private:
    int m_fd = -1;
    uint16_t m_port = 0;
};

// Command 1; the token, or nullopt with the refusing status in *status.
inline std::optional<std::string> Login(const std::string& ip, uint16_t port, const std::string& user,
                                        const std::string& password, int32_t* status = nullptr) {
    CRawConn c(ip, port);
    c.Int32(1).Str(user).Str(password);
    auto st = c.ReadInt32();
    if (status) *status = st.value_or(-101);
    if (!st || *st != 0) return std::nullopt;
    return c.ReadStr();
}

}  // namespace simtest
