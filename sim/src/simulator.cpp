/*
 * Runs the simulated unit's threads: an accept loop for each controller and, when a port and an
 * interval are configured, an alarm timer beside it. Start binds the addresses, builds the
 * controllers and only then starts the loops; each accepted connection goes to a task of its own
 * that calls Serve. The loops watch the shared m_stop flag, and Stop sets it, then joins the
 * loops, then the connection tasks, then closes the listeners.
 */
#include "simulator.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

namespace qzsim {

namespace {
constexpr size_t kMaxConnections = 64;
constexpr int kBindAttempts = 20;
constexpr int kAcceptSliceMs = 100;
}  // namespace

bool CSimulator::BindAll(std::string& err) {
    // The first controller decides for all: if its port is 0, one free port is found and used on
    // every address.
    const bool pick = m_cfg.controllers[0].port == 0;
    for (int attempt = 0; attempt < kBindAttempts; ++attempt) {
        m_listeners.clear();
        uint16_t shared = 0;
        bool ok = true;
        for (SEndpoint& ep : m_cfg.controllers) {
            // shared is still 0 for the first address, so the kernel picks a port, say 40001; the
            // second address must then get 40001 too. If it is taken there, the next attempt
            // starts over with all listeners dropped.
            SEndpoint at{ep.ip, pick ? shared : ep.port};
            CSocket sock = ListenOn(at, err);
            if (!sock.Valid()) {
                ok = false;
                break;
            }
            if (pick && shared == 0) shared = LocalPort(sock.Fd());
            m_listeners.push_back(std::move(sock));
        }
        if (ok) {
            // Writes the real ports back, so that the controllers built later and Endpoints() show
            // them instead of 0.
            for (size_t i = 0; i < m_listeners.size(); ++i) m_cfg.controllers[i].port = LocalPort(m_listeners[i].Fd());
            return true;
        }
        // The port picked on the first address may be taken on the second; pick again.
        if (!pick) return false;
    }
    return false;
}

bool CSimulator::Start(std::string& err) {
    if (m_cfg.controllers.empty()) {
        err = "no controller address configured";
        return false;
    }
    if (m_cfg.controllers.size() == 2 && m_cfg.controllers[0].ip == m_cfg.controllers[1].ip) {
        err = "the two controllers need two addresses";
        return false;
    }
    if (!BindAll(err)) return false;
    for (size_t i = 0; i < m_cfg.controllers.size(); ++i) {
        // With two controllers 1 - i is the other one: 0 gives 1 and 1 gives 0. A single
        // controller gets an empty peer address.
        std::string other = m_cfg.controllers.size() == 2 ? m_cfg.controllers[1 - i].ip : std::string();
        m_controllers.push_back(std::make_unique<CSimController>(m_cfg, m_cfg.controllers[i], other, m_log, m_stop));
    }
    // A second loop on purpose: threads index m_controllers, so the vector must have stopped
    // growing before the first of them runs.
    for (size_t i = 0; i < m_controllers.size(); ++i) {
        m_threads.emplace_back([this, i] { AcceptLoop(i); });
        if (m_cfg.alarmPort != 0 && m_cfg.alarmIntervalMs > 0) m_threads.emplace_back([this, i] { AlarmTimerLoop(i); });
    }
    return true;
}

void CSimulator::Stop() {
    // The order matters. The accept loops must be gone before JoinAll, or they could spawn tasks
    // it would not wait for, and the listeners stay open until no loop polls them. A second call
    // finds the lists empty and does nothing, so the destructor may follow an explicit Stop.
    m_stop.store(true);
    for (std::thread& t : m_threads) {
        if (t.joinable()) t.join();
    }
    m_threads.clear();
    m_connections.JoinAll();
    m_listeners.clear();
}

std::vector<SEndpoint> CSimulator::Endpoints() const { return m_cfg.controllers; }

void CSimulator::AcceptLoop(size_t index) {
    CSimController& controller = *m_controllers[index];
    const int listenFd = m_listeners[index].Fd();
    while (!m_stop.load()) {
        pollfd pfd{listenFd, POLLIN, 0};
        // Waiting in slices of 100 ms lets the loop see m_stop even when nobody connects.
        int ready = ::poll(&pfd, 1, kAcceptSliceMs);
        if (ready <= 0) continue;
        CSocket conn(::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn.Valid()) continue;
        std::string peer = PeerText(conn.Fd());
        // std::function needs a callable that can be copied and CSocket can only be moved, hence
        // the shared_ptr. If Spawn refuses, the last reference goes and the socket closes.
        auto shared = std::make_shared<CSocket>(std::move(conn));
        bool started = m_connections.Spawn([&controller, shared] { controller.Serve(std::move(*shared)); },
                                           kMaxConnections);
        if (!started) m_log.Event(controller.Self().Text(), "from " + peer + " refused: too many connections");
    }
}

void CSimulator::AlarmTimerLoop(size_t index) {
    while (PauseUnlessStopped(m_cfg.alarmIntervalMs, m_stop)) m_controllers[index]->PushTimedAlarm();
}

}  // namespace qzsim
