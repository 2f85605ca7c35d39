#include "package_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <thread>

namespace install_test {

namespace {

// The front end's lock first: apt takes it for a whole run, dpkg alone for its own.
constexpr const char* kLocks[] = {"/var/lib/dpkg/lock-frontend", "/var/lib/dpkg/lock"};
constexpr auto kPollStep = std::chrono::milliseconds(500);

std::string CommandOf(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name.empty() ? "?" : name;
}

}  // namespace

std::optional<std::string> PackageManagerHolder() {
  for (const char* path : kLocks) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool asked = ::fcntl(fd, F_GETLK, &probe) == 0;
    ::close(fd);
    if (asked && probe.l_type != F_UNLCK)
      return "pid " + std::to_string(probe.l_pid) + " (" + CommandOf(probe.l_pid) + ") holds " + path;
  }
  return std::nullopt;
}

std::optional<std::string> WaitForPackageManager(std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::optional<std::string> holder = PackageManagerHolder();
    if (!holder || std::chrono::steady_clock::now() >= deadline) return holder;
    std::this_thread::sleep_for(kPollStep);
  }
}

}  // namespace install_test
