/*
 * Turns the raw files of a log tree into lines and numbers for the summary. ReadLogLines loads a
 * bounded amount of a regular file and passes it to SplitLogLines, which decodes it and cuts it
 * into pieces of limited length. The scanners then work on views of such a line: After finds the
 * text behind a key, and ScanInt, ScanDecimal and IntAfterEquals read the number there without
 * needing a terminating NUL.
 */
#include "pages/log_tree_text.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "text/codepage.h"

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

std::string_view SkipSpace(std::string_view s) {
  while (!s.empty() && IsSpace(s.front())) s.remove_prefix(1);
  return s;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class CReadOnlyFile {
 public:
  // O_NONBLOCK keeps the open itself from hanging on a pipe without a writer; the file type can
  // only be checked afterwards, on the open descriptor.
  explicit CReadOnlyFile(const std::string& path)
      : m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK)) {}
  ~CReadOnlyFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  CReadOnlyFile(const CReadOnlyFile&) = delete;
  CReadOnlyFile& operator=(const CReadOnlyFile&) = delete;
  int Fd() const { return m_fd; }

 private:
  int m_fd;
};

}  // namespace

std::optional<std::vector<std::string>> ReadLogLines(const std::string& path, unsigned fileCodePage) {
  CReadOnlyFile file(path);
  struct stat st {};
  if (file.Fd() < 0 || ::fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string bytes;
  char buf[65536];
  while (bytes.size() < kLogFileBytes) {
    const ssize_t n = ::read(file.Fd(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // The last block is cut so that bytes ends at exactly kLogFileBytes, even when the read
    // brought more.
    bytes.append(buf, std::min(static_cast<size_t>(n), kLogFileBytes - bytes.size()));
  }
  return SplitLogLines(bytes, fileCodePage);
}

std::vector<std::string> SplitLogLines(std::string_view bytes, unsigned fileCodePage) {
  // The views below point into this string, so it has to outlive the loop; the lines handed out
  // are copies.
  const std::string text = text::DecodeFileText(bytes, fileCodePage);
  std::vector<std::string> lines;
  std::string_view rest = text;
  while (!rest.empty()) {
    const size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    // A long line comes in pieces, each cut on a character boundary.
    do {
      size_t take = line.size();
      if (take > kLogLineBytes) {
        // Adds whole characters while they fit. With 1022 bytes taken, a three-byte character
        // would reach 1025, over the limit of 1023, so it starts the next piece.
        take = 0;
        while (take < line.size()) {
          const size_t len = text::CharLength(text::kCpUtf8, line, take);
          if (take + len > kLogLineBytes) break;
          take += len;
        }
        // Takes at least one byte, since a piece of length 0 would keep the loop from ever ending.
        if (take == 0) take = std::min(line.size(), kLogLineBytes);
      }
      // The do-while runs once for an empty line too, so blank lines keep their place; a newline
      // at the very end adds no extra line.
      lines.emplace_back(line.substr(0, take));
      line.remove_prefix(take);
    } while (!line.empty());
  }
  return lines;
}

size_t ScanInt(std::string_view text, int& out) {
  std::string_view s = SkipSpace(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || !IsDigit(s.front())) return 0;
  long long value = 0;
  for (; !s.empty() && IsDigit(s.front()); s.remove_prefix(1)) {
    // Stops growing once past INT_MAX + 1, which rules out overflow, yet the loop still consumes
    // the remaining digits. For 99999999999 the value stays at 9999999999 and is clamped to
    // 2147483647; -2147483648 comes through exactly.
    if (value <= static_cast<long long>(INT_MAX) + 1) value = value * 10 + (s.front() - '0');
  }
  if (negative) value = -value;
  out = static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
  return text.size() - s.size();
}

size_t ScanDecimal(std::string_view text, double& out) {
  std::string_view s = SkipSpace(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Only a plain decimal form: neither "inf" nor "nan" nor hexadecimal is a device's reading.
  if (s.empty() || !(IsDigit(s.front()) || (s.front() == '.' && s.size() > 1 && IsDigit(s[1])))) return 0;
  double value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
  if (end == s.data()) return 0;
  if (ec == std::errc::result_out_of_range) value = 0;  // a reading no device gives
  out = negative ? -value : value;
  // Counted from the start of text, so skipped white space and the sign are included: " -2.5 GB"
  // gives -2.5 and 5 bytes.
  return static_cast<size_t>(end - text.data());
}

int IntAfterEquals(std::string_view text) {
  std::string_view s = text;
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  if (s.empty() || s.front() != '=') return 0;
  s.remove_prefix(1);
  int value = 0;
  return ScanInt(s, value) ? value : 0;
}

// The result is a view into line and is valid only as long as the text behind line; it is empty,
// not absent, when the key ends the line.
std::optional<std::string_view> After(std::string_view line, std::string_view key) {
  const size_t at = line.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  return line.substr(at + key.size());
}
