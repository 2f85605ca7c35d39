// Unpacking one maintenance-log archive (.tar.gz) into one folder, and nothing outside it: no
// absolute name, no "..", no link that could lead out, no device file, no owner restored, and
// every entry bounded in size, alone and together, and in number. Only a whole archive counts:
// its gzip CRC and length checked, its tar end present; it is unpacked into a fresh folder that
// takes the folder's place only then, so nothing of an earlier unpack passes for it, and only
// in place of nothing or of an earlier unpack's folder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace unpack {

struct SLimits {
  std::uint64_t maxEntryBytes = 1ull << 30;  // one file
  std::uint64_t maxTotalBytes = 4ull << 30;  // all files of the archive
  std::uint64_t maxEntries = 100000;         // entries of every kind, folders and links included
};

enum class EResult {
  Done,         // every entry written whole
  Unreadable,   // not a gzip'd tar, cut short (its end blocks included), or damaged
  Refused,      // an entry whose name, kind or link target could leave the folder, or a folder
                // in the way that no earlier unpack made
  TooLarge,     // an entry, or the archive as a whole, beyond its limit
  WriteFailed,  // the folder or an entry could not be written
  Stopped,      // asked to stop before the unpack was whole
};

struct SOutcome {
  EResult result = EResult::Done;
  std::string message;  // what went wrong, naming the entry
};

// Asked now and then while unpacking; true ends the unpack, nothing kept.
using StopQuery = std::function<bool()>;

SOutcome UnpackFile(const std::string& archivePath, const std::string& folder, const SLimits& limits = {},
                    const StopQuery& stopped = {});
SOutcome UnpackMemory(std::string_view archiveBytes, const std::string& folder, const SLimits& limits = {},
                      const StopQuery& stopped = {});

// The folder an archive unpacks into by default: beside it, named like it without the last
// ".tar.gz" of its file name ("<path>.d" when its name holds none); empty when nothing would be
// left of the name ("", "." or "..").
std::string DefaultFolder(const std::string& archivePath);

// True when a name inside the archive stays inside the folder: relative, no "..", not empty.
bool IsSafeEntryName(std::string_view name);
// True when a symbolic link's target only leads down from the link's own folder.
bool IsSafeLinkTarget(std::string_view target);

}  // namespace unpack
