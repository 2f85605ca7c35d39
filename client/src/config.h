// Settings of the library read from the environment: ports, time scale, log folder.
#pragma once

#include <chrono>
#include <string>

#include "flavour.h"

namespace qz {

struct Config {
  int alarm_port = 2002;       // QUORVEX_ALARM_PORT
  int pushback_port = 19998;   // QUORVEX_PUSHBACK_PORT
  double timeout_scale = 1.0;  // QUORVEX_TIMEOUT_SCALE
  double pushback_scale = 1.0; // QUORVEX_PUSHBACK_TIMEOUT_SCALE, else timeout_scale
  std::string state_dir;       // QUORVEX_LOG_DIR, else $XDG_STATE_HOME, else ~/.local/state

  // The library's fixed waits, scaled for tests.
  std::chrono::milliseconds scaled(std::chrono::milliseconds design) const { return scaled(design, timeout_scale); }
  static std::chrono::milliseconds scaled(std::chrono::milliseconds design, double scale);
  std::chrono::milliseconds connect_wait() const { return scaled(std::chrono::milliseconds(flavour().connect_wait_ms)); }
  std::chrono::milliseconds io_timeout() const { return scaled(std::chrono::milliseconds(30000)); }
  std::chrono::milliseconds pushback_timeout() const { return scaled(std::chrono::milliseconds(1200000), pushback_scale); }
};

// The settings as the environment gives them now.
Config load_config();
// The settings of the running start (library_state.h), copied; the defaults once the library has
// stopped, when every export fails before it would use them.
Config config();

// Path of a file of the library's folder (log, default download files).
std::string state_path(const char* name);

}  // namespace qz
