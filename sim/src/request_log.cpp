/*
 * Writes a line with the time of day for each request or event, to the opened file or the default
 * stream. Request and Event only put the text together; both pass it to Write, which holds
 * m_fileLock while it prints, so lines from different threads do not mix.
 */
#include "request_log.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

namespace qzsim {

bool CRequestLog::Open(const std::string& path, std::string& err) {
    if (path.empty()) return true;
    // Mode "w" empties an existing log, so a file holds one run; "e" keeps it from being passed on
    // to programs started by exec.
    std::FILE* f = std::fopen(path.c_str(), "we");
    if (!f) {
        err = "cannot open log " + path + ": " + std::strerror(errno);
        return false;
    }
    std::lock_guard lock(m_fileLock);
    m_file = f;
    m_owned = true;
    return true;
}

CRequestLog::~CRequestLog() {
    // Only a file that Open opened is closed, not the default stream.
    if (m_owned) std::fclose(m_file);
}

void CRequestLog::Request(const std::string& controller, const std::string& peer, int32_t command,
                          const std::string& outcome) {
    Write(controller + " from " + peer + " cmd " + std::to_string(command) + " " + outcome);
}

void CRequestLog::Event(const std::string& controller, const std::string& text) {
    Write(controller + " " + text);
}

void CRequestLog::Write(const std::string& line) {
    auto now = std::chrono::system_clock::now();
    std::time_t secs = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&secs, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d ", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(ms));
    // Texts from clients must not start lines of their own.
    std::string clean = line;
    for (char& c : clean) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative and be
        // replaced, which would spoil UTF-8 text.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    std::lock_guard lock(m_fileLock);
    std::fputs(stamp, m_file);
    std::fputs(clean.c_str(), m_file);
    std::fputc('\n', m_file);
    // Flushed after each line, so a reader sees it at once and a sudden end of the process does
    // not lose it.
    std::fflush(m_file);
}

}  // namespace qzsim
