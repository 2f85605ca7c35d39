/*
 * Threads start last and stop first, so that settings, stop signal and session tables outlive
 * their use of them.
 */
#include "library.h"

#include "config.h"
#include "log.h"
#include "net.h"
#include "sessions.h"
#include "threads.h"

namespace qz {

void library_start() {
  config_start();
  transport_restart();
  sessions_reset();
  threads_start();
}

void library_stop() {
  threads_stop();
  free_all_sessions();
  sessions_destroy();
  log_close();
  transport_close();
  config_stop();
}

}  // namespace qz
