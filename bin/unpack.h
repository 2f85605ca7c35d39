// Unpacking one maintenance-log archive (.tar.gz) into one folder, and nothing outside it: no
// absolute name, no "..", no link that could lead out, no device file, no owner restored, and
// every entry bounded in size, alone and together. Only a whole archive counts: its gzip CRC and
// length checked, its tar end present; it is unpacked into a fresh folder that takes the
// folder's place only then, so nothing of an earlier unpack passes for it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace unpack {

struct SLimits {
  std::uint64_t maxEntryBytes = 1ull << 30;  // one file
  std::uint64_t maxTotalBytes = 4ull << 30;  // all files of the archive
};

enum class EResult {
  Done,         // every entry written whole
  Unreadable,   // not a gzip'd tar, cut short (its end blocks included), or damaged
  Refused,      // an entry whose name, kind or link target could leave the folder
  TooLarge,     // an entry, or the archive as a whole, beyond its limit
  WriteFailed,  // the folder or an entry could not be written
};

struct SOutcome {
  EResult result = EResult::Done;
  std::string message;  // what went wrong, naming the entry
};

SOutcome UnpackFile(const std::string& archivePath, const std::string& folder, const SLimits& limits = {});
SOutcome UnpackMemory(std::string_view archiveBytes, const std::string& folder, const SLimits& limits = {});

// The folder an archive unpacks into by default: its path up to its first ".tar.gz".
std::string DefaultFolder(const std::string& archivePath);

// True when a name inside the archive stays inside the folder: relative, no "..", not empty.
bool IsSafeEntryName(std::string_view name);
// True when a symbolic link's target only leads down from the link's own folder.
bool IsSafeLinkTarget(std::string_view target);

}  // namespace unpack
