#include "bin/remove_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bin/owned_fd.h"

namespace unpack {
namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Unlinks everything of the folder but its subfolders, whose names it gives; none when the
// folder cannot be read or something in it cannot go.
std::optional<std::vector<std::string>> ClearFiles(int folder) {
  const int listing = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return std::nullopt;
  const std::unique_ptr<DIR, SDirClose> dir(::fdopendir(listing));
  if (!dir) {
    ::close(listing);
    return std::nullopt;
  }
  std::vector<std::string> subfolders;
  bool cleared = true;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
      subfolders.push_back(name);
    } else if (::unlinkat(folder, name.c_str(), 0) != 0 && errno != ENOENT) {
      cleared = false;
    }
  }
  if (!cleared) return std::nullopt;
  return subfolders;
}

// A folder of the walk: its name in the one above, who it is, and the subfolders still to take
// away.
struct SLevel {
  std::string name;
  dev_t dev = 0;
  ino_t ino = 0;
  std::vector<std::string> subfolders;
  bool Is(const struct stat& st) const { return st.st_dev == dev && st.st_ino == ino; }
};

// The folder open at fd as a level of the walk, its files gone; none when they cannot go.
std::optional<SLevel> Enter(int fd, std::string name) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  std::optional<std::vector<std::string>> subfolders = ClearFiles(fd);
  if (!subfolders) return std::nullopt;
  return SLevel{std::move(name), st.st_dev, st.st_ino, std::move(*subfolders)};
}

}  // namespace

bool RemoveTree(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  if (!S_ISDIR(st.st_mode)) return ::unlink(path.c_str()) == 0 || errno == ENOENT;
  CFd at(::open(path.c_str(), kFolderFlags));
  std::optional<SLevel> top = at.IsOpen() ? Enter(at.Get(), std::string()) : std::nullopt;
  if (!top) return false;
  std::vector<SLevel> levels{std::move(*top)};
  while (levels.size() > 1 || !levels.back().subfolders.empty()) {
    SLevel& level = levels.back();
    if (!level.subfolders.empty()) {
      std::string name = std::move(level.subfolders.back());
      level.subfolders.pop_back();
      CFd down(::openat(at.Get(), name.c_str(), kFolderFlags));
      std::optional<SLevel> inner = down.IsOpen() ? Enter(down.Get(), std::move(name)) : std::nullopt;
      if (!inner) return false;
      at = std::move(down);
      levels.push_back(std::move(*inner));
      continue;
    }
    // Back up by "..", only into the folder it came down from, which still holds this one.
    CFd up(::openat(at.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat above {}, there {};
    if (!up.IsOpen() || ::fstat(up.Get(), &above) != 0 || !levels[levels.size() - 2].Is(above) ||
        ::fstatat(up.Get(), level.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 || !level.Is(there) ||
        ::unlinkat(up.Get(), level.name.c_str(), AT_REMOVEDIR) != 0)
      return false;
    at = std::move(up);
    levels.pop_back();
  }
  at.Close();
  return ::rmdir(path.c_str()) == 0;
}

}  // namespace unpack
