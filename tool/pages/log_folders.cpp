/*
 * Decides where a run's archives go and what each is called. PrepareRunFolder strips trailing
 * slashes from the download folder, tries to make a dated folder under it, falls back to the
 * download folder itself, and accepts the choice only after a file could really be created there.
 * ArchiveName then builds the file name from the controller address.
 */
#include "pages/log_folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "pages/log_down_texts.h"

namespace {

namespace fs = std::filesystem;

std::string WithoutTrailingSeparators(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// A file can be made and removed in the folder.
bool CanWriteIn(const std::string& folder) {
  // The name is appended directly, so folder must end with a separator; mkstemp writes the real
  // name over the X's, and unlink needs that result.
  std::string probe = folder + ".tessaly-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

}  // namespace

std::string FormatRunStamp(std::time_t time) {
  std::tm local{};
  if (!::localtime_r(&time, &local)) return {};
  char text[64] = {};
  const size_t n = std::strftime(text, sizeof text, logdown_texts::kRunStampFormat, &local);
  return std::string(text, n);
}

std::optional<SRunFolder> PrepareRunFolder(const std::string& downDir, std::time_t now) {
  if (downDir.empty()) return std::nullopt;
  const std::string base = WithoutTrailingSeparators(downDir);
  const std::string stamp = FormatRunStamp(now);
  SRunFolder folder{base + "/", base};  // where the run goes when no dated folder can be made
  if (!stamp.empty()) {
    const std::string dated = base + "/" + stamp;
    std::error_code ec;
    fs::create_directories(dated, ec);
    // Whether the folder exists decides, not ec, so one already made within the same second is
    // used as well.
    if (IsFolder(dated)) folder = {dated + "/", dated};
  }
  if (!IsFolder(folder.m_strLogDir) || !CanWriteIn(folder.m_strRunDir)) return std::nullopt;
  return folder;
}

std::optional<std::string> ArchiveName(const std::string& ip) {
  if (ip.empty() || ip.find('/') != std::string::npos || ip.find('\0') != std::string::npos) return std::nullopt;
  return "maintain_" + ip + ".log.tar.gz";
}
