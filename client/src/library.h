// Start and stop of the library: what loading and unloading the shared object do.
#pragma once

namespace qz {

// Starts the session poll thread and the pushed-alarm listener with empty tables.
void library_start();
// Stops and joins both threads, then frees every session and port-table node, closes the log and
// drops the library's hold on its settings and stop signal. Exports that still run, or are
// called later, fail cleanly: no session resolves, nothing connects, no log line is written.
void library_stop();

}  // namespace qz
