// The device list file: a CSV of address and model per device, shared with the Windows tool, in
// the file code page with CR LF line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shell/device_rows.h"

struct SListFileEntry {
  std::string ip;
  std::string model;
  bool operator==(const SListFileEntry&) const = default;
};

inline constexpr size_t kMaxImportEntries = 512;
// Longer lines keep this much; the rest of the line is dropped with them, never read as a line.
inline constexpr size_t kMaxImportLineBytes = 4096;
// A larger file is read up to here only.
inline constexpr size_t kMaxImportFileBytes = 16u << 20;

// The chosen save path, with ".csv" appended unless it holds ".csv" anywhere (case matters).
std::string ListFilePath(const std::string& chosen);

// The whole file: the header, then "address,model" of rows 1 to n-1, in the file code page.
std::string DeviceListFileBytes(const IDeviceRows& rows, unsigned fileCodePage);

// The entries of a file's bytes (UTF-8 when valid, else the file code page): one per line that
// holds a comma and a dotted IPv4 address before it, at most kMaxImportEntries. skippedLines,
// when given, counts the lines that give none: all but blank ones and a first line that is no
// entry (the header), the entries past the limit among them.
std::vector<SListFileEntry> ParseDeviceListFile(std::string_view bytes, unsigned fileCodePage,
                                                size_t* skippedLines = nullptr);

// Writes the file whole or not at all.
bool SaveDeviceListFile(const std::string& path, const IDeviceRows& rows, unsigned fileCodePage);

enum class EListFileRead {
  Read,
  CannotOpen,    // missing, or no permission
  NotAFile,      // a folder, a pipe, a device: nothing is read from it
  TooLarge,      // above kMaxImportFileBytes: no device list
  ReadFailed,
};
// Reads the file without ever blocking on it; entries and skippedLines are set only when Read.
EListFileRead ReadDeviceListFile(const std::string& path, unsigned fileCodePage, std::vector<SListFileEntry>& entries,
                                 size_t* skippedLines = nullptr);
