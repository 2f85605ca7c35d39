#pragma once
// The whole simulated unit: one listener and controller per configured address.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "controller.h"
#include "request_log.h"
#include "sim_config.h"
#include "task_group.h"

namespace qzsim {

class CSimulator {
public:
    CSimulator(SSimConfig cfg, CRequestLog& log) : m_cfg(std::move(cfg)), m_log(log) {}
    ~CSimulator() { Stop(); }

    // Binds every listener (port 0: one free port shared by all controllers) and starts serving.
    bool Start(std::string& err);
    void Stop();
    std::vector<SEndpoint> Endpoints() const;

private:
    bool BindAll(std::string& err);
    void AcceptLoop(size_t index);
    void AlarmTimerLoop(size_t index);

    SSimConfig m_cfg;
    CRequestLog& m_log;
    std::atomic<bool> m_stop{false};
    std::vector<CSocket> m_listeners;
    std::vector<std::unique_ptr<CSimController>> m_controllers;
    std::vector<std::thread> m_threads;
    CTaskGroup m_connections;
};

}  // namespace qzsim
