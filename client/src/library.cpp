#include "library.h"

#include "library_state.h"
#include "log.h"
#include "sessions.h"
#include "threads.h"

namespace qz {

void library_start() {
  state_start();
  log_start();
  sessions_reset();
  threads_start();
}

void library_stop() {
  threads_stop();
  free_all_sessions();
  sessions_destroy();
  log_stop();
  state_stop();
}

}  // namespace qz
