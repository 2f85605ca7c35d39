/*
 * Finds the default password in the environment or else in a file, and writes that file. Loading
 * opens the file first and judges the open descriptor, so the file checked is the one read. Saving
 * creates the folder when needed and leaves the replacement to WriteFileAtomically.
 */
#include "common/device_password.h"

#include "common/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/program_folders.h"

namespace tessaly {
namespace {

constexpr size_t kMaxFileBytes = 4096;

}  // namespace

std::string DefaultDevicePasswordFile() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored, as it would depend on the working directory.
  const std::string base = (config && *config == '/') ? std::string(config) : HomeFolder() + "/.config";
  return base + "/tessaly/device-password";
}

SDefaultPassword LoadDefaultDevicePassword() {
  const char* env = std::getenv(kDevicePasswordVariable);
  if (env && *env) return {EPasswordState::Found, env};
  return LoadDefaultDevicePassword(DefaultDevicePasswordFile());
}

SDefaultPassword LoadDefaultDevicePassword(const std::string& file) {
  SDefaultPassword out;
  // A symbolic link as the last part fails with ELOOP, and O_NONBLOCK keeps a pipe under this name
  // from hanging the open.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ELOOP) out.state = EPasswordState::UnsafeFile;
    return out;
  }
  struct stat st {};
  std::string bytes;
  const bool private_file = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
                            (st.st_mode & 077) == 0;
  if (private_file) {
    char buf[kMaxFileBytes];
    ssize_t n;
    while (bytes.size() < kMaxFileBytes && (n = ::read(fd, buf, sizeof buf - bytes.size())) != 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      bytes.append(buf, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (!private_file) {
    out.state = EPasswordState::UnsafeFile;
    return out;
  }
  // Drops the line end that saving adds; an empty first line leaves the state at NotSet.
  bytes = bytes.substr(0, bytes.find_first_of("\r\n"));
  if (bytes.empty()) return out;
  out.state = EPasswordState::Found;
  out.value = std::move(bytes);
  return out;
}

bool SaveDefaultDevicePassword(std::string_view value) {
  return SaveDefaultDevicePassword(DefaultDevicePasswordFile(), value);
}

bool SaveDefaultDevicePassword(const std::string& file, std::string_view value) {
  // Loading stops at the first line end, so a value holding one could not be read back.
  if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  const std::string folder = CutBeforeLastSeparator(file);
  std::error_code ec;
  // An existing folder keeps its mode; 0700 is set on one created here.
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    std::filesystem::create_directories(folder, ec);
    if (ec || ::chmod(folder.c_str(), 0700) != 0) return false;
  }
  std::string bytes(value);
  bytes += '\n';
  return WriteFileAtomically(file, bytes, 0600);
}

}  // namespace tessaly
