#include "config.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <memory>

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

Config load() {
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

}  // namespace

std::chrono::milliseconds Config::scaled(std::chrono::milliseconds design, double scale) {
  const auto ms = static_cast<long long>(static_cast<double>(design.count()) * scale);
  return std::chrono::milliseconds(ms < 1 ? 1 : ms);
}

namespace {
// A plain pointer, like the session tables: no exit handler may free it under a running thread.
std::atomic<Config*> g_config{nullptr};
}  // namespace

const Config& config() {
  Config* c = g_config.load();
  if (c) return *c;
  auto fresh = std::make_unique<Config>(load());
  if (g_config.compare_exchange_strong(c, fresh.get())) return *fresh.release();
  return *c;
}

void config_start() {
  config_stop();
  config();
}

void config_stop() { std::unique_ptr<Config> owned(g_config.exchange(nullptr)); }

std::string state_path(const char* name) { return (std::filesystem::path(config().state_dir) / name).string(); }

}  // namespace qz
