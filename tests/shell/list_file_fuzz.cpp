// Arbitrary bytes as a device list file: the first byte picks the file code page, the rest is
// the file. The entries must be sound, and a list saved from them must read back the same.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ipv4.h"
#include "shell/device_list_file.h"
#include "text/codepage.h"

namespace {

void Require(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "list_file_fuzz: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const unsigned cp = (data[0] & 1) ? text::kCpUtf8 : text::kCpGbk;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<SListFileEntry> entries = ParseDeviceListFile(bytes, cp);
  Require(entries.size() <= kMaxImportEntries, "too many entries");
  CRowTable rows;
  rows.Insert(0, "Select All");
  bool roundTrip = true;
  for (const SListFileEntry& entry : entries) {
    Require(tessaly::IsIpv4Address(entry.ip), "entry without a dotted address");
    Require(entry.model.find_first_of("\r\n") == std::string::npos, "line end inside a model");
    Require(entry.model.size() < kMaxImportLineBytes, "model longer than a line");
    Require(text::IsValidUtf8(entry.model), "model is not UTF-8");
    roundTrip = roundTrip && entry.ip.size() + entry.model.size() + 2 < kMaxImportLineBytes;
    const int row = rows.Count();
    rows.Insert(row, entry.ip);
    rows.SetText(row, 1, entry.model);
  }
  if (roundTrip) {
    const std::string saved = DeviceListFileBytes(rows, text::kCpUtf8);
    Require(ParseDeviceListFile(saved, text::kCpUtf8) == entries, "saved list reads back differently");
  }
  return 0;
}
