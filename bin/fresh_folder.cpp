/*
 * Makes an empty folder beside the target for an unpack to fill, then swaps it in by rename. The
 * constructor creates missing parents and the folder; PutInPlace marks it and moves it to a free
 * target, or exchanges it with one TargetRefusal accepts. After an exchange m_strPath names the
 * old tree, so the destructor removes that one.
 */
#include "bin/fresh_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <system_error>
#include <vector>

#include "bin/owned_fd.h"
#include "bin/remove_tree.h"

namespace unpack {
namespace {

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

// A slash left on "out/" would put the ".part-" folder inside the target, and would make lstat
// follow a link. "out//" gives "out"; "/" stays as it is.
std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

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

bool IsPlainFile(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Six letters or digits, as mkdtemp draws them.
std::string RandomSuffix() {
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  // Both ends are included. sizeof counts the closing NUL, so 63 - 2 = 61 is the index of the last
  // character, '9'.
  std::uniform_int_distribution<size_t> pick(0, sizeof kChars - 2);
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kChars[pick(seed)];
  return suffix;
}

bool WriteMark(const std::string& folder) {
  static constexpr std::string_view kText = "Unpacked by ostrell, which may replace this folder with a later unpack.\n";
  const std::string path = folder + "/" + std::string(kUnpackMark);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = ::write(fd, kText.data(), kText.size()) == static_cast<ssize_t>(kText.size());
  // close stands left of && so that it runs after a short write too.
  return ::close(fd) == 0 && written;
}

}  // namespace

std::string TargetRefusal(const std::string& target, const std::string& newTree) {
  const std::string folder = WithoutTrailingSeparators(target);
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return errno == ENOENT ? std::string() : Errno(folder);
  if (!S_ISDIR(st.st_mode)) return "refused folder \"" + folder + "\": not a plain folder";
  // lstat does not follow links, so a link under the mark's name does not count as the mark.
  if (IsPlainFile(folder + "/" + std::string(kUnpackMark))) return {};
  const std::string ownText = std::filesystem::path(folder).filename().string() + ".txt";
  for (const std::string& name : TopLevelNames(folder)) {
    std::error_code ec;
    // symlink_status sees a dangling link as present too. A name the new tree holds would not be
    // carried over by PutInPlace, so the old text would be lost.
    const bool kept = newTree.empty() || !std::filesystem::exists(std::filesystem::symlink_status(newTree + "/" + name, ec));
    if (name != ownText || !IsPlainFile(folder + "/" + name) || !kept)
      return "refused folder \"" + folder + "\": not one an earlier unpack made, left as it is";
  }
  return {};
}

CFreshFolder::CFreshFolder(std::string target) : m_strTarget(WithoutTrailingSeparators(std::move(target))) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path parent = fs::path(m_strTarget).parent_path();
  // Noted before create_directories runs, so folders that were already there are not listed. For
  // "a/b/c" with nothing present this gives "a", "a/b".
  for (fs::path p = parent; !p.empty() && !fs::exists(fs::symlink_status(p, ec)); p = p.parent_path())
    m_arrMadeParents.insert(m_arrMadeParents.begin(), p.string());
  if (!parent.empty()) fs::create_directories(parent, ec);
  // Made as any new folder is, so that the tree in place has the mode tar would give it.
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = m_strTarget + ".part-" + RandomSuffix();
    if (::mkdir(path.c_str(), 0777) == 0) {
      m_strPath = path;
      return;
    }
    // Only a taken name is worth another draw; after other errors m_strPath stays empty.
    if (errno != EEXIST) return;
  }
}

CFreshFolder::~CFreshFolder() {
  if (!m_strPath.empty()) RemoveTree(m_strPath);
  // Innermost first, as rmdir takes only empty folders; a parent that holds something by now
  // stays.
  for (auto it = m_arrMadeParents.rbegin(); it != m_arrMadeParents.rend(); ++it) ::rmdir(it->c_str());
}

bool CFreshFolder::PutInPlace(std::string& message) {
  // Marked before the rename, so the target does not appear without its mark.
  if (!WriteMark(m_strPath)) {
    message = Errno(m_strPath + "/" + std::string(kUnpackMark));
    return false;
  }
  if (::renameat2(AT_FDCWD, m_strPath.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_NOREPLACE) == 0) {
    m_strPath.clear();
    m_arrMadeParents.clear();
    return true;
  }
  if (errno != EEXIST) {
    message = Errno(m_strTarget);
    return false;
  }
  // Asked again although Extract asked before unpacking: the target may have changed since, and
  // only now can its names be compared with the new tree's.
  message = TargetRefusal(m_strTarget, m_strPath);
  if (!message.empty()) return false;
  // The whole new tree takes the old one's place at once; the old one leaves with this object.
  if (::renameat2(AT_FDCWD, m_strPath.c_str(), AT_FDCWD, m_strTarget.c_str(), RENAME_EXCHANGE) != 0) {
    message = Errno(m_strTarget);
    return false;
  }
  // Plain files of the old folder that the archive does not hold (an analyser's report, a
  // summary's text) are no unpacked tree: they stay.
  const CFd from(::open(m_strPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const CFd to(::open(m_strTarget.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  // After the exchange m_strPath lists the old folder. RENAME_NOREPLACE lets the new tree's files
  // win, so the old mark stays behind to be removed. A file that cannot be moved does not fail the
  // call, as the new tree is already in place.
  for (const std::string& name : (from.IsOpen() && to.IsOpen()) ? TopLevelNames(m_strPath) : std::vector<std::string>{}) {
    struct stat entry {};
    if (::fstatat(from.Get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode))
      ::renameat2(from.Get(), name.c_str(), to.Get(), name.c_str(), RENAME_NOREPLACE);
  }
  return true;
}

}  // namespace unpack
