#pragma once
// Threads of the accepted connections: bounded in number, all joined before exit.

#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace qzsim {

class CTaskGroup {
public:
    CTaskGroup() = default;
    CTaskGroup(const CTaskGroup&) = delete;
    CTaskGroup& operator=(const CTaskGroup&) = delete;
    ~CTaskGroup() { JoinAll(); }

    // False when maxActive tasks are still running; the task is then not started.
    bool Spawn(std::function<void()> task, size_t maxActive) {
        std::lock_guard lock(m_tasksLock);
        for (auto it = m_tasks.begin(); it != m_tasks.end();) {
            if (it->done->load()) {
                it->thread.join();
                it = m_tasks.erase(it);
            } else {
                ++it;
            }
        }
        if (m_tasks.size() >= maxActive) return false;
        auto done = std::make_shared<std::atomic<bool>>(false);
        try {
            m_tasks.push_back({std::thread([task = std::move(task), done] {
                                   task();
                                   done->store(true);
                               }),
                               done});
        } catch (const std::system_error&) {
            return false;  // out of threads: the caller refuses the connection
        }
        return true;
    }

    void JoinAll() {
        std::list<STask> tasks;
        {
            std::lock_guard lock(m_tasksLock);
            tasks.swap(m_tasks);
        }
        for (STask& t : tasks) t.thread.join();
    }

private:
    struct STask {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::mutex m_tasksLock;  // guards m_tasks
    std::list<STask> m_tasks;
};

}  // namespace qzsim
