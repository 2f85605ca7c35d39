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
  const int target = ::open(m_strTarget.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  const int fresh = ::open(m_strPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  bool ok = target >= 0 && fresh >= 0;
  if (!ok) message = Errno(m_strTarget);
  for (const std::string& name : ok ? TopLevelNames(m_strPath) : std::vector<std::string>{}) {
    // The earlier entry changes places with the new one and leaves with the fresh folder.
    if (::renameat2(fresh, name.c_str(), target, name.c_str(), RENAME_EXCHANGE) == 0) continue;
    if (errno == ENOENT && ::renameat2(fresh, name.c_str(), target, name.c_str(), RENAME_NOREPLACE) == 0) continue;
    message = Errno(m_strTarget + "/" + name);
    ok = false;
    break;
  }
  if (target >= 0) ::close(target);
  if (fresh >= 0) ::close(fresh);
  return ok;
}

}  // namespace unpack
