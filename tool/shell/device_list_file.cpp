#include "shell/device_list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/atomic_file.h"
#include "common/ipv4.h"
#include "text/codepage.h"

namespace {

constexpr std::string_view kHeader = "设备IP,Device Model,Serial No.,系统版本";
constexpr std::string_view kLineEnd = "\r\n";
// A spreadsheet runs a cell that begins with one of these; a leading quote makes it plain text.
constexpr std::string_view kFormulaStarts = "=+-@\t\r";

std::string WithoutLineBreaks(std::string_view field) {
  std::string out;
  out.reserve(field.size());
  for (char c : field) {
    if (c != '\n' && c != '\r') out += c;
  }
  return out;
}

std::string SafeField(std::string_view field) {
  // Line breaks go first, so the character tested is the one that will lead the cell: "\r=1"
  // becomes "=1" and then "'=1".
  std::string out = WithoutLineBreaks(field);
  if (!out.empty() && kFormulaStarts.find(out.front()) != std::string_view::npos) out.insert(0, 1, '\'');
  return out;
}

// The quote that SafeField put before a formula start.
std::string_view PlainField(std::string_view field) {
  // Only a quote followed by a formula start is dropped: "'=1" gives "=1", while "'abc" keeps its
  // quote.
  if (field.size() >= 2 && field.front() == '\'' && kFormulaStarts.find(field[1]) != std::string_view::npos) {
    field.remove_prefix(1);
  }
  return field;
}

}  // namespace

std::string ListFilePath(const std::string& chosen) {
  return chosen.find(".csv") == std::string::npos ? chosen + ".csv" : chosen;
}

std::string DeviceListFileBytes(const IDeviceRows& rows, unsigned fileCodePage) {
  std::string text(kHeader);
  text += kLineEnd;
  for (int row = 1; row < rows.Count(); ++row) {
    text += SafeField(rows.Text(row, 0));
    text += ',';
    // Commas in a model are written as they are; the parser splits at the first comma only, so
    // "A,B" comes back whole.
    text += SafeField(rows.Text(row, 1));
    text += kLineEnd;
  }
  return text::FromUtf8(text, fileCodePage);
}

std::vector<SListFileEntry> ParseDeviceListFile(std::string_view bytes, unsigned fileCodePage, size_t* skippedLines) {
  if (bytes.size() > kMaxImportFileBytes) bytes = bytes.substr(0, kMaxImportFileBytes);
  const std::string text = text::DecodeFileText(bytes, fileCodePage);
  std::vector<SListFileEntry> entries;
  size_t skipped = 0;
  bool first = true;
  std::string_view rest(text);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    const bool header = first;
    first = false;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    if (line.size() > kMaxImportLineBytes) {
      size_t keep = kMaxImportLineBytes;
      while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;  // whole characters
      line = line.substr(0, keep);
    }
    const size_t comma = line.find(',');
    // The header, and any line that names no device, gives no entry.
    const std::string_view ip = comma == std::string_view::npos ? std::string_view() : line.substr(0, comma);
    if (comma == std::string_view::npos || !tessaly::IsIpv4Address(ip)) {
      if (!header) ++skipped;
      continue;
    }
    if (entries.size() >= kMaxImportEntries) {
      ++skipped;
      continue;
    }
    const std::string model = WithoutLineBreaks(line.substr(comma + 1));
    entries.push_back({std::string(ip), std::string(PlainField(model))});
  }
  if (skippedLines) *skippedLines = skipped;
  return entries;
}

bool SaveDeviceListFile(const std::string& path, const IDeviceRows& rows, unsigned fileCodePage) {
  return tessaly::WriteFileAtomically(path, DeviceListFileBytes(rows, fileCodePage), 0644);
}

EListFileRead ReadDeviceListFile(const std::string& path, unsigned fileCodePage, std::vector<SListFileEntry>& entries,
                                 size_t* skippedLines) {
  entries.clear();
  // Without O_NONBLOCK, opening a named pipe waits for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return EListFileRead::CannotOpen;
  struct stat st {};
  EListFileRead result = EListFileRead::Read;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) result = EListFileRead::NotAFile;
  else if (static_cast<unsigned long long>(st.st_size) > kMaxImportFileBytes) result = EListFileRead::TooLarge;
  std::string bytes;
  char buffer[64 * 1024];
  while (result == EListFileRead::Read) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = EListFileRead::ReadFailed;
    if (n <= 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kMaxImportFileBytes) result = EListFileRead::TooLarge;  // it grew meanwhile
  }
  ::close(fd);
  if (result == EListFileRead::Read) entries = ParseDeviceListFile(bytes, fileCodePage, skippedLines);
  return result;
}
