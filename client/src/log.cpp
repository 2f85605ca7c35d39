#include "log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "config.h"
#include "flavour.h"
#include "time_records.h"

namespace qz {
namespace {

std::mutex g_log_lock;  // guards g_log_fd and makes each line atomic
int g_log_fd = -1;
bool g_log_emptied = false;  // the first open of a process empties the file
bool g_log_stopped = false;  // from library stop to the next start: lines are dropped, nothing reopens

void close_locked() {
  if (g_log_fd >= 0) ::close(g_log_fd);
  g_log_fd = -1;
}

}  // namespace

void log_write(const char* format, ...) {
  char message[1024];
  va_list ap;
  va_start(ap, format);
  vsnprintf(message, sizeof message, format, ap);
  va_end(ap);

  qztime now;
  now_qztime(&now);
  char line[1100];
  const int n = snprintf(line, sizeof line, "%04d-%02d-%02d %02d:%02d:%02d %s\n", now.year, now.month, now.day,
                         now.hour, now.minute, now.second, message);
  if (n <= 0) return;

  std::lock_guard lock(g_log_lock);
  if (g_log_stopped) return;
  if (g_log_fd < 0) {
    // Never follow a link planted in place of the log.
    const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (g_log_emptied ? O_APPEND : O_TRUNC);
    g_log_fd = ::open(state_path(flavour().log_name).c_str(), flags, 0644);
    if (g_log_fd < 0) return;
    g_log_emptied = true;
  }
  const size_t len = static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1;
  ssize_t ignored = ::write(g_log_fd, line, len);
  (void)ignored;
}

void log_close() {
  std::lock_guard lock(g_log_lock);
  close_locked();
}

void log_start() {
  std::lock_guard lock(g_log_lock);
  g_log_stopped = false;
}

void log_stop() {
  // Under one hold: a line written between the close and the mark would reopen the log.
  std::lock_guard lock(g_log_lock);
  g_log_stopped = true;
  close_locked();
}

}  // namespace qz
