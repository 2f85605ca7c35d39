#include "common/program_folders.h"

#include <cstdlib>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace tessaly {

std::string CutBeforeLastSeparator(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

std::string ExecutablePath() {
  std::vector<char> buf(4096);
  const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
  return std::string(buf.data(), static_cast<size_t>(n));
}

std::string GetProgramFolder() {
  const char* home = std::getenv("TESSALY_HOME");
  if (home && *home) {
    std::string folder = home;
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
  }
  return CutBeforeLastSeparator(ExecutablePath());
}

std::string GetExeParentFolder() { return CutBeforeLastSeparator(GetProgramFolder()); }

std::string GetPackageFolder() { return GetProgramFolder() + "/package/"; }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home && *home) return home;
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  out += '/';
  out += name;
  return out;
}

}  // namespace tessaly
