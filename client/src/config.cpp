#include "config.h"

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "library_state.h"

namespace qz {
namespace {

int port_from(const char* name, int fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const long p = std::strtol(v, &end, 10);
  return (*end == '\0' && p >= 0 && p <= 65535) ? static_cast<int>(p) : fallback;
}

double scale_from(const char* name, double fallback) {
  const char* v = std::getenv(name);
  if (!v || !*v) return fallback;
  char* end = nullptr;
  const double d = std::strtod(v, &end);
  return (*end == '\0' && d > 0) ? d : fallback;
}

}  // namespace

Config load_config() {
  Config c;
  c.alarm_port = port_from("QUORVEX_ALARM_PORT", 2002);
  c.pushback_port = port_from("QUORVEX_PUSHBACK_PORT", 19998);
  c.timeout_scale = scale_from("QUORVEX_TIMEOUT_SCALE", 1.0);
  // The push-back wait is 40 times the receive time-out: tests shorten it on its own, so that
  // the other waits stay long enough for a loaded machine.
  c.pushback_scale = scale_from("QUORVEX_PUSHBACK_TIMEOUT_SCALE", c.timeout_scale);
  std::filesystem::path dir(".");
  if (const char* v = std::getenv("QUORVEX_LOG_DIR"); v && *v) dir = v;
  else if (const char* x = std::getenv("XDG_STATE_HOME"); x && *x) dir = x;
  else if (const char* h = std::getenv("HOME"); h && *h) dir = std::filesystem::path(h) / ".local" / "state";
  c.state_dir = dir.string();
  std::error_code ec;
  std::filesystem::create_directories(c.state_dir, ec);
  return c;
}

std::chrono::milliseconds Config::scaled(std::chrono::milliseconds design, double scale) {
  const auto ms = static_cast<long long>(static_cast<double>(design.count()) * scale);
  return std::chrono::milliseconds(ms < 1 ? 1 : ms);
}

Config config() {
  const auto s = library_state();
  return s ? s->config() : Config{};
}

std::string state_path(const char* name) { return (std::filesystem::path(config().state_dir) / name).string(); }

}  // namespace qz
