// Start and stop of the library: what loading and unloading the shared object do.
#pragma once

namespace qz {

// Starts the session poll thread and the pushed-alarm listener with empty tables.
void library_start();
// Stops and joins both threads, then frees every session and port-table node, closes the log and
// the stop signal and drops the settings.
void library_stop();

}  // namespace qz
