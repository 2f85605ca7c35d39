#include "bin/fresh_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace unpack {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

struct SDirClose {
  void operator()(DIR* d) const { ::closedir(d); }
};

std::vector<std::string> TopLevelNames(const std::string& folder) {
  std::vector<std::string> names;
  std::unique_ptr<DIR, SDirClose> dir(::opendir(folder.c_str()));
  if (!dir) return names;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  return names;
}

}  // namespace

CFreshFolder::CFreshFolder(std::string target) : m_strTarget(std::move(target)) {
  while (m_strTarget.size() > 1 && m_strTarget.back() == '/') m_strTarget.pop_back();
  std::error_code ec;
  const std::filesystem::path parent = std::filesystem::path(m_strTarget).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  std::string pattern = m_strTarget + ".part-XXXXXX";
  if (::mkdtemp(pattern.data())) m_strPath = pattern;
}

CFreshFolder::~CFreshFolder() {
  // remove_all takes links away without following them.
  std::error_code ec;
  if (!m_strPath.empty()) std::filesystem::remove_all(m_strPath, ec);
}

bool CFreshFolder::PutInPlace(std::string& message) {
  if (::renameat2(AT_FDCWD, m_strPath.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_NOREPLACE) == 0) {
    m_strPath.clear();
    return true;
  }
  if (errno != EEXIST) {
    message = Errno(m_strTarget);
    return false;
  }
  struct stat st {};
  if (::lstat(m_strTarget.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    message = "refused folder \"" + m_strTarget + "\": not a plain folder";
    return false;
  }
  // The whole new tree takes the old one's place at once; the old one leaves with this object.
  if (::renameat2(AT_FDCWD, m_strPath.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_EXCHANGE) != 0) {
    message = Errno(m_strTarget);
    return false;
  }
  // Plain files of the old folder that the archive does not hold (an analyser's report, a
  // summary's text) are no unpacked tree: they stay.
  const int from = ::open(m_strPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int to = ::open(m_strTarget.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  for (const std::string& name : (from >= 0 && to >= 0) ? TopLevelNames(m_strPath) : std::vector<std::string>{}) {
    struct stat entry {};
    if (::fstatat(from, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode))
      ::renameat2(from, name.c_str(), to, name.c_str(), RENAME_NOREPLACE);
  }
  if (from >= 0) ::close(from);
  if (to >= 0) ::close(to);
  return true;
}

}  // namespace unpack
