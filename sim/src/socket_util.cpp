/*
 * Wraps the POSIX socket calls for the simulator: ownership of a descriptor, endpoint text,
 * listening, connecting out, and a pause that can be cut short. Sockets are handed around as
 * CSocket, so an early return on an error closes the descriptor by itself. ListenOn and
 * ConnectFrom report failure as an invalid socket with the reason in err. ListenOn with port 0
 * leaves the choice to the kernel, and LocalPort then tells which port it was.
 */
#include "socket_util.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace qzsim {

CSocket& CSocket::operator=(CSocket&& other) noexcept {
    // Without this test a self-assignment would close the socket it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = other.Release();
    }
    return *this;
}

// Hands the descriptor to the caller, who must close it; this object then counts as invalid and
// its destructor does nothing.
int CSocket::Release() {
    int fd = m_fd;
    m_fd = -1;
    return fd;
}

void CSocket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        // Forgetting the number makes a second Close harmless; the kernel may already have given
        // it to another file.
        m_fd = -1;
    }
}

bool IsDottedIpv4(const std::string& text) {
    in_addr addr{};
    return inet_pton(AF_INET, text.c_str(), &addr) == 1;
}

bool ParseEndpoint(const std::string& text, SEndpoint& out, bool allowZeroPort) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    std::string ip = text.substr(0, colon);
    std::string portText = text.substr(colon + 1);
    // At most five digits means the sum below cannot pass 99999, so it never overflows before the
    // check against 65535.
    if (!IsDottedIpv4(ip) || portText.empty() || portText.size() > 5) return false;
    unsigned long port = 0;
    for (char c : portText) {
        if (c < '0' || c > '9') return false;
        port = port * 10 + static_cast<unsigned long>(c - '0');
    }
    if (port > 65535 || (port == 0 && !allowZeroPort)) return false;
    // out changes only once the whole text has passed; on failure the caller's endpoint is as it
    // was.
    out.ip = ip;
    out.port = static_cast<uint16_t>(port);
    return true;
}

static sockaddr_in MakeAddress(const std::string& ip, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, ip.c_str(), &sa.sin_addr);
    return sa;
}

CSocket ListenOn(const SEndpoint& at, std::string& err) {
    CSocket sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.Valid()) {
        err = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    int on = 1;
    // Allows a restart to bind the same port while connections of the previous run are still in
    // TIME_WAIT.
    setsockopt(sock.Fd(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in sa = MakeAddress(at.ip, at.port);
    if (::bind(sock.Fd(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        err = "bind " + at.Text() + ": " + std::strerror(errno);
        return {};
    }
    if (::listen(sock.Fd(), 16) != 0) {
        err = "listen " + at.Text() + ": " + std::strerror(errno);
        return {};
    }
    return sock;
}

uint16_t LocalPort(int fd) {
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    // 0 stands for failure here, as a bound TCP socket has a nonzero port.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return 0;
    return ntohs(sa.sin_port);
}

static bool PeerAddress(int fd, sockaddr_in& sa) {
    socklen_t len = sizeof sa;
    return getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) == 0 && sa.sin_family == AF_INET;
}

std::string PeerIp(int fd) {
    sockaddr_in sa{};
    if (!PeerAddress(fd, sa)) return "?";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return text;
}

std::string PeerText(int fd) {
    sockaddr_in sa{};
    if (!PeerAddress(fd, sa)) return "?";
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &sa.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(sa.sin_port));
}

CSocket ConnectFrom(const std::string& localIp, const SEndpoint& to, int timeoutMs, std::string& err) {
    CSocket sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.Valid()) {
        err = std::string("socket: ") + std::strerror(errno);
        return {};
    }
    // The receiving side tells devices apart by their source address.
    sockaddr_in local = MakeAddress(localIp, 0);
    // Port 0 in the local address fixes the source address but leaves the source port to the
    // kernel.
    if (::bind(sock.Fd(), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        err = "bind " + localIp + ": " + std::strerror(errno);
        return {};
    }
    int flags = fcntl(sock.Fd(), F_GETFL, 0);
    // Non-blocking for the connect only: a blocking one would wait as long as the kernel likes,
    // not timeoutMs.
    fcntl(sock.Fd(), F_SETFL, flags | O_NONBLOCK);
    sockaddr_in remote = MakeAddress(to.ip, to.port);
    if (::connect(sock.Fd(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0) {
        if (errno != EINPROGRESS) {
            err = "connect " + to.Text() + ": " + std::strerror(errno);
            return {};
        }
        pollfd pfd{sock.Fd(), POLLOUT, 0};
        int ready = ::poll(&pfd, 1, timeoutMs);
        int soError = 0;
        socklen_t len = sizeof soError;
        // Writable only means that the attempt has ended; a refused connection wakes the poll too.
        // SO_ERROR tells which it was, 0 meaning connected.
        if (ready <= 0 || getsockopt(sock.Fd(), SOL_SOCKET, SO_ERROR, &soError, &len) != 0 || soError != 0) {
            err = "connect " + to.Text() + ": " + (ready <= 0 ? "timed out" : std::strerror(soError));
            return {};
        }
    }
    // Puts the old flags back, so the caller gets a blocking socket.
    fcntl(sock.Fd(), F_SETFL, flags);
    return sock;
}

bool PauseUnlessStopped(int ms, const std::atomic<bool>& stop) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // stop is tested before the clock, so a stop that is already set gives false even for a pause
    // of 0 ms.
    while (!stop.load()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= until) return true;
        // The two durations have different types, so min needs the common one named. A pause of
        // 120 ms sleeps about 50, 50 and 20 ms, and a stop is noticed within about one step.
        auto step = std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50));
        std::this_thread::sleep_for(step);
    }
    return false;
}

}  // namespace qzsim
