// The library's log file: one time-stamped line per event, emptied by a process's first line.
#pragma once

namespace qz {

void log_write(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Closes the log file (library stop); the next line opens and empties it again.
void log_close();

}  // namespace qz
