#pragma once
// One line per served request or push, flushed at once so that a reader sees it.

#include <cstdio>
#include <mutex>
#include <string>

namespace qzsim {

class CRequestLog {
public:
    // Empty path: standard output.
    bool Open(const std::string& path, std::string& err);
    ~CRequestLog();
    bool ToStdout() const { return !m_owned; }

    void Request(const std::string& controller, const std::string& peer, int32_t command,
                 const std::string& outcome);
    void Event(const std::string& controller, const std::string& text);

private:
    void Write(const std::string& line);

    std::mutex m_fileLock;  // guards m_file and the order of lines
    std::FILE* m_file = stdout;
    bool m_owned = false;
};

}  // namespace qzsim
