// The library's log file: one time-stamped line per event, emptied by a process's first line.
#pragma once

namespace qz {

void log_write(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Closes the log file; the next line opens it again.
void log_close();
// Library start and stop: after the stop the log is closed and later lines are dropped, so a
// host thread still inside an export reopens nothing.
void log_start();
void log_stop();

}  // namespace qz
