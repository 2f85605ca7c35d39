// The unpacker the log-analysis page starts for each archive:
//   ostrell [--max-entry BYTES] [--max-total BYTES] ARCHIVE [FOLDER]
// FOLDER defaults to the archive's path up to ".tar.gz". Exit 0 only when every entry was
// written whole and is in FOLDER; 1 for a wrong command line; 2 for an archive that was refused
// or failed, FOLDER then left as it was.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bin/unpack.h"

namespace {

bool ReadBytes(const char* text, std::uint64_t& out) {
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (!end || *end != '\0' || end == text || text[0] == '-') return false;
  out = value;
  return true;
}

int Usage() {
  std::fputs("usage: ostrell [--max-entry BYTES] [--max-total BYTES] ARCHIVE [FOLDER]\n", stderr);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Names in the archive come back as UTF-8, whatever the starter's locale.
  if (!std::setlocale(LC_ALL, "C.UTF-8")) std::setlocale(LC_ALL, "");
  unpack::SLimits limits;
  std::vector<std::string> plain;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if ((arg == "--max-entry" || arg == "--max-total") && i + 1 < argc) {
      if (!ReadBytes(argv[++i], arg == "--max-entry" ? limits.maxEntryBytes : limits.maxTotalBytes)) return Usage();
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      plain.push_back(arg);
    }
  }
  if (plain.empty() || plain.size() > 2) return Usage();
  const std::string folder = plain.size() == 2 ? plain[1] : unpack::DefaultFolder(plain[0]);
  const unpack::SOutcome outcome = unpack::UnpackFile(plain[0], folder, limits);
  if (outcome.result == unpack::EResult::Done) return 0;
  std::fprintf(stderr, "ostrell: %s\n", outcome.message.c_str());
  return 2;
}
