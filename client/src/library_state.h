// What one start of the library holds for the exports running while it is up: its settings and
// its stop signal. An export holds the state of its start while it uses it, so a stop under a
// running export frees nothing that export still reads; the last holder frees it.
#pragma once

#include <memory>

#include "config.h"

namespace qz {

class LibraryState {
 public:
  explicit LibraryState(Config c);
  ~LibraryState();
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  const Config& config() const { return m_config; }
  // Readable once the library stops: every wait of the transport watches it.
  int stop_signal() const { return m_stop_fd; }
  void signal_stop() const;

 private:
  Config m_config;
  int m_stop_fd;
};

// The state of the running start; before the first start, one made on first use (units used
// without the library started); null from a stop to the next start, so late calls fail.
std::shared_ptr<const LibraryState> library_state();
// A fresh state from the environment (library start).
void state_start();
// Drops the library's own hold (library stop); exports that still hold the state keep it.
void state_stop();

}  // namespace qz
