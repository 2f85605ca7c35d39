#include "bin/unpack.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "bin/fresh_folder.h"
#include "bin/gzip_stream.h"
#include "bin/owned_fd.h"

namespace unpack {
namespace {

struct SArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, SArchiveFree>;

// The name's parts without "." parts and empty parts.
std::vector<std::string_view> Parts(std::string_view name) {
  // The views point into the caller's text, which must outlive them. "./a//b/" gives "a" and "b".
  std::vector<std::string_view> parts;
  while (!name.empty()) {
    const size_t slash = name.find('/');
    const std::string_view part = name.substr(0, slash);
    if (!part.empty() && part != ".") parts.push_back(part);
    // Without this exit, slash + 1 would wrap to 0, nothing would be removed and the loop would
    // not end.
    if (slash == std::string_view::npos) break;
    name.remove_prefix(slash + 1);
  }
  return parts;
}

// Compares whole parts, so "a/../b" is caught while "a..b" passes.
bool HasDotDot(std::string_view name) {
  for (std::string_view part : Parts(name)) {
    if (part == "..") return true;
  }
  return false;
}

SOutcome Fail(EResult result, std::string message) { return SOutcome{result, std::move(message)}; }

std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

std::string ArchiveText(archive* a, const char* otherwise) {
  const char* text = archive_error_string(a);
  return text ? text : otherwise;
}

// Walks down from the folder to the entry's parent, making folders on the way when asked; never
// through a link, so no earlier entry can redirect a later one.
CFd OpenParent(int root, const std::vector<std::string_view>& parts, bool make = true) {
  CFd at(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  for (size_t i = 0; i + 1 < parts.size() && at.IsOpen(); ++i) {
    const std::string part(parts[i]);
    if (make && ::mkdirat(at.Get(), part.c_str(), 0777) != 0 && errno != EEXIST) return CFd();
    at = CFd(::openat(at.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return at;
}

class CExtractor {
 public:
  // umask: what the process's umask takes from the modes of what is made.
  CExtractor(archive* a, int root, mode_t umask, const SLimits& limits)
      : m_archive(a), m_root(root), m_umask(umask), m_limits(limits) {}

  SOutcome Run() {
    for (std::uint64_t entries = 1;; ++entries) {
      archive_entry* entry = nullptr;
      const int rc = archive_read_next_header(m_archive, &entry);
      if (rc == ARCHIVE_EOF) return {};
      // A retry means a damaged header that libarchive would pass over: the archive is not whole.
      if (rc != ARCHIVE_OK && rc != ARCHIVE_WARN) return Fail(EResult::Unreadable, ArchiveError());
      if (entries > m_limits.maxEntries) {
        const char* name = archive_entry_pathname(entry);
        return Fail(EResult::TooLarge, "archive over its limit of " + std::to_string(m_limits.maxEntries) +
                                           " entries at \"" + (name ? name : "") + "\"");
      }
      SOutcome one = Entry(entry);
      if (one.result != EResult::Done) return one;
    }
  }

 private:
  std::string ArchiveError() const { return ArchiveText(m_archive, "damaged archive"); }

  SOutcome Entry(archive_entry* entry) {
    const char* raw = archive_entry_pathname(entry);
    const std::string name = raw ? raw : "";
    const std::vector<std::string_view> parts = Parts(name);
    // The unpack's own mark is never the archive's to write.
    if (!IsSafeEntryName(name) || (!parts.empty() && parts.front() == kUnpackMark))
      return Fail(EResult::Refused, "refused name \"" + name + "\"");
    if (const char* target = archive_entry_hardlink(entry)) return HardLink(entry, name, parts, target);
    if (archive_entry_filetype(entry) == AE_IFDIR) return Folder(entry, name, parts);
    if (parts.empty()) return {};  // the folder itself
    const std::string leaf(parts.back());
    switch (archive_entry_filetype(entry)) {
      case AE_IFREG:
        return File(entry, name, parts, leaf);
      case AE_IFLNK: {
        const char* target = archive_entry_symlink(entry);
        if (!target || !IsSafeLinkTarget(target))
          return Fail(EResult::Refused, "refused link \"" + name + "\" -> \"" + (target ? target : "") + "\"");
        CFd parent = OpenParent(m_root, parts);
        if (!parent.IsOpen()) return Fail(EResult::WriteFailed, Errno(name));
        ::unlinkat(parent.Get(), leaf.c_str(), 0);
        if (::symlinkat(target, parent.Get(), leaf.c_str()) != 0) return Fail(EResult::WriteFailed, Errno(name));
        return {};
      }
      default:
        return Fail(EResult::Refused, "refused special file \"" + name + "\"");
    }
  }

  // Its mode as tar gives it under the umask, but always open to its owner, so that the tree can
  // be read, and replaced by a later unpack.
  SOutcome Folder(archive_entry* entry, const std::string& name, std::vector<std::string_view> parts) {
    parts.emplace_back(".");  // so that OpenParent makes the folder itself
    const CFd folder = OpenParent(m_root, parts);
    const mode_t mode = (archive_entry_perm(entry) & 0777 & ~m_umask) | S_IRWXU;
    if (!folder.IsOpen() || ::fchmod(folder.Get(), mode) != 0) return Fail(EResult::WriteFailed, Errno(name));
    return {};
  }

  // A second name of a file the archive wrote before: its target is a plain file of this tree,
  // which holds nothing but this archive's entries.
  SOutcome HardLink(archive_entry* entry, const std::string& name, const std::vector<std::string_view>& parts,
                    const std::string& target) {
    const std::vector<std::string_view> targetParts = Parts(target);
    const bool carriesData = archive_entry_size_is_set(entry) && archive_entry_size(entry) != 0;
    const std::string refused = "refused hard link \"" + name + "\" -> \"" + target + "\"";
    if (parts.empty() || targetParts.empty() || !IsSafeEntryName(target) || carriesData) return Fail(EResult::Refused, refused);
    const std::string targetLeaf(targetParts.back());
    const CFd from = OpenParent(m_root, targetParts, false);
    struct stat st {};
    if (!from.IsOpen() || ::fstatat(from.Get(), targetLeaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      return Fail(EResult::Refused, refused + ": no earlier file of the archive");
    if (parts == targetParts) return {};  // the file named again
    const std::string leaf(parts.back());
    const CFd parent = OpenParent(m_root, parts);
    if (!parent.IsOpen()) return Fail(EResult::WriteFailed, Errno(name));
    ::unlinkat(parent.Get(), leaf.c_str(), 0);
    if (::linkat(from.Get(), targetLeaf.c_str(), parent.Get(), leaf.c_str(), 0) != 0)
      return Fail(EResult::WriteFailed, Errno(name));
    return {};
  }

  SOutcome File(archive_entry* entry, const std::string& name, const std::vector<std::string_view>& parts,
                const std::string& leaf) {
    if (archive_entry_size_is_set(entry)) {
      const la_int64_t size = archive_entry_size(entry);
      if (size < 0 || static_cast<std::uint64_t>(size) > m_limits.maxEntryBytes)
        return Fail(EResult::TooLarge, "entry \"" + name + "\" over its limit");
    }
    CFd parent = OpenParent(m_root, parts);
    if (!parent.IsOpen()) return Fail(EResult::WriteFailed, Errno(name));
    // An earlier entry of this name, a link or a second name of another file included, goes:
    // the file takes its place, never writes through it. The mode is tar's under the umask.
    ::unlinkat(parent.Get(), leaf.c_str(), 0);
    constexpr int kFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    CFd out(::openat(parent.Get(), leaf.c_str(), kFlags, archive_entry_perm(entry) & 0777));
    struct stat st {};
    if (!out.IsOpen() || ::fstat(out.Get(), &st) != 0 || !S_ISREG(st.st_mode))
      return Fail(EResult::WriteFailed, Errno(name));
    std::uint64_t written = 0;
    char buf[65536];
    for (;;) {
      const la_ssize_t n = archive_read_data(m_archive, buf, sizeof buf);
      if (n == 0) break;
      if (n < 0) return Fail(EResult::Unreadable, name + ": " + ArchiveError());
      written += static_cast<std::uint64_t>(n);
      m_total += static_cast<std::uint64_t>(n);
      if (written > m_limits.maxEntryBytes) return Fail(EResult::TooLarge, "entry \"" + name + "\" over its limit");
      if (m_total > m_limits.maxTotalBytes) return Fail(EResult::TooLarge, "archive over its limit at \"" + name + "\"");
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(out.Get(), buf + done, static_cast<size_t>(n - done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return Fail(EResult::WriteFailed, Errno(name));
        done += w;
      }
    }
    if (!out.Close()) return Fail(EResult::WriteFailed, Errno(name));
    return {};
  }

  archive* m_archive;
  int m_root;
  mode_t m_umask;
  // Held by reference: the caller's limits must outlive the extractor.
  const SLimits& m_limits;
  // Runs across all entries of the archive, while written in File starts at 0 for each.
  std::uint64_t m_total = 0;
};

constexpr std::uint64_t kEndBlocks = 1024;

// The inflated tar stream, which ends as soon as the unpack is asked to stop: that is looked at
// before every chunk of at most 64 KiB it hands on.
class CTarStream {
 public:
  CTarStream(CGzipStream::Input input, const StopQuery& stopped) : m_gzip(std::move(input)), m_stopped(stopped) {}

  ssize_t Next(const char*& data) {
    m_bStopping = m_bStopping || (m_stopped && m_stopped());
    return m_bStopping ? -1 : m_gzip.Next(data);
  }
  bool Stopping() const { return m_bStopping; }
  const std::string& Error() const { return m_bStopping ? m_strStopped : m_gzip.Error(); }
  const CGzipStream& Gzip() const { return m_gzip; }

 private:
  CGzipStream m_gzip;
  const StopQuery& m_stopped;
  bool m_bStopping = false;
  const std::string m_strStopped = "stopped before the unpack was whole; nothing kept";
};

la_ssize_t ReadTar(archive* a, void* self, const void** buf) {
  auto* stream = static_cast<CTarStream*>(self);
  const char* data = nullptr;
  const ssize_t n = stream->Next(data);
  if (n < 0) {
    archive_set_error(a, EIO, "%s", stream->Error().c_str());
    return -1;
  }
  *buf = data;
  return n;
}

// A tar that ended where its end-of-archive blocks were read, with nothing but zeros after them
// (a writer's record padding, however large its records), and a gzip stream that checked out
// to its last byte.
SOutcome CheckEnd(archive* a, CTarStream& stream) {
  const std::uint64_t end = static_cast<std::uint64_t>(archive_read_header_position(a));
  const CGzipStream& gzip = stream.Gzip();
  const char* data = nullptr;
  for (ssize_t n; (n = stream.Next(data)) != 0;) {
    if (n < 0) return Fail(EResult::Unreadable, stream.Error());
    if (gzip.ZeroRunStart() > end && gzip.Produced() >= end + kEndBlocks)
      return Fail(EResult::Unreadable, "data after the archive's end");
  }
  if (gzip.Produced() < end + kEndBlocks || gzip.ZeroRunStart() > end)
    return Fail(EResult::Unreadable, "archive cut short: no end-of-archive blocks");
  return {};
}

ArchivePtr NewTarReader() {
  ArchivePtr a(archive_read_new());
  if (a) archive_read_support_format_tar(a.get());
  return a;
}

SOutcome ExtractInto(CTarStream& stream, const std::string& folder, const SLimits& limits) {
  ArchivePtr a = NewTarReader();
  if (!a) return Fail(EResult::Unreadable, "no memory");
  if (archive_read_open(a.get(), &stream, nullptr, ReadTar, nullptr) != ARCHIVE_OK)
    return Fail(EResult::Unreadable, stream.Error().empty() ? ArchiveText(a.get(), "not an archive") : stream.Error());
  CFreshFolder fresh(folder);
  if (fresh.Path().empty()) return Fail(EResult::WriteFailed, Errno(folder));
  CFd root(::open(fresh.Path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat made {};
  if (!root.IsOpen() || ::fstat(root.Get(), &made) != 0) return Fail(EResult::WriteFailed, Errno(fresh.Path()));
  // The fresh folder was made as 0777: what it lacks of that is the umask.
  const mode_t umask = 0777 & ~made.st_mode;
  SOutcome outcome = CExtractor(a.get(), root.Get(), umask, limits).Run();
  // libarchive's own words hide what the gzip check found.
  if (outcome.result == EResult::Unreadable && !stream.Error().empty()) outcome.message = stream.Error();
  if (outcome.result == EResult::Done) outcome = CheckEnd(a.get(), stream);
  if (outcome.result == EResult::Done && !fresh.PutInPlace(outcome.message)) outcome.result = EResult::WriteFailed;
  return outcome;
}

SOutcome Extract(CGzipStream::Input input, const std::string& folder, const SLimits& limits, const StopQuery& stopped) {
  if (std::string why = TargetRefusal(folder); !why.empty()) return Fail(EResult::Refused, why);
  CTarStream stream(std::move(input), stopped);
  SOutcome outcome = ExtractInto(stream, folder, limits);
  if (stream.Stopping()) return Fail(EResult::Stopped, stream.Error());
  return outcome;
}

// True when the folder is the archive's own or one above it: its place is no unpack's to take.
bool HoldsArchive(const std::string& folder, const std::string& archivePath) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path inner = fs::absolute(folder, ec).lexically_normal();
  if (!inner.empty() && inner.filename().empty()) inner = inner.parent_path();
  const fs::path outer = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path archive = fs::weakly_canonical(fs::absolute(archivePath, ec), ec);
  if (ec) return false;
  return std::mismatch(outer.begin(), outer.end(), archive.begin(), archive.end()).first == outer.end();
}

}  // namespace

bool IsSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || HasDotDot(name)) return false;
  // Entry's names come from C strings and cannot hold a NUL; this guards callers that pass a
  // longer view, which system calls would cut short.
  return name.find('\0') == std::string_view::npos;
}

bool IsSafeLinkTarget(std::string_view target) {
  // The last test refuses targets such as "." or "./", which name the link's own folder.
  return !target.empty() && target.front() != '/' && !HasDotDot(target) && !Parts(target).empty();
}

std::string DefaultFolder(const std::string& archivePath) {
  const std::filesystem::path path(archivePath);
  const std::string name = path.filename().string();
  const size_t at = name.rfind(".tar.gz");
  if (at == std::string::npos) return archivePath + ".d";
  const std::string stem = name.substr(0, at);
  if (stem.empty() || stem == "." || stem == "..") return {};
  return (path.parent_path() / stem).string();
}

SOutcome UnpackFile(const std::string& archivePath, const std::string& folder, const SLimits& limits,
                    const StopQuery& stopped) {
  if (HoldsArchive(folder, archivePath))
    return Fail(EResult::Refused, "refused folder \"" + folder + "\": it holds the archive");
  // Not blocking on open, so that a pipe under the archive's name is refused, not waited on.
  CFd file(::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  struct stat st {};
  if (!file.IsOpen()) return Fail(EResult::Unreadable, Errno(archivePath));
  if (::fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
    return Fail(EResult::Unreadable, archivePath + ": not a regular file");
  const int fd = file.Get();
  return Extract(
      [fd](char* buf, size_t n) -> ssize_t {
        for (;;) {
          const ssize_t got = ::read(fd, buf, n);
          if (got >= 0 || errno != EINTR) return got;
        }
      },
      folder, limits, stopped);
}

SOutcome UnpackMemory(std::string_view archiveBytes, const std::string& folder, const SLimits& limits,
                      const StopQuery& stopped) {
  return Extract(
      [&archiveBytes](char* buf, size_t n) -> ssize_t {
        const size_t take = std::min(n, archiveBytes.size());
        std::memcpy(buf, archiveBytes.data(), take);
        archiveBytes.remove_prefix(take);
        return static_cast<ssize_t>(take);
      },
      folder, limits, stopped);
}

}  // namespace unpack
