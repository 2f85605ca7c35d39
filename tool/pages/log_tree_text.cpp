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

// Hands out a text's bytes in chunks, from a file or from memory, at most kLogFileBytes of them.
using ChunkFn = std::function<std::string_view()>;  // empty at the end

ChunkFn FileChunks(int fd, std::string& buf) {
  buf.resize(65536);
  return [fd, &buf, read = size_t{0}]() mutable -> std::string_view {
    while (read < kLogFileBytes) {
      const ssize_t n = ::read(fd, buf.data(), std::min(buf.size(), kLogFileBytes - read));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      read += static_cast<size_t>(n);
      return std::string_view(buf.data(), static_cast<size_t>(n));
    }
    return {};
  };
}

ChunkFn MemoryChunks(std::string_view bytes) {
  bytes = bytes.substr(0, std::min(bytes.size(), kLogFileBytes));
  return [bytes]() mutable {
    const std::string_view chunk = bytes.substr(0, std::min<size_t>(bytes.size(), 65536));
    bytes.remove_prefix(chunk.size());
    return chunk;
  };
}

std::string_view WithoutBom(std::string_view chunk, bool& first) {
  if (first && chunk.substr(0, 3) == "\xEF\xBB\xBF") chunk.remove_prefix(3);
  first = false;
  return chunk;
}

// The bytes at the end of s that begin a UTF-8 sequence without finishing it.
size_t Utf8Tail(std::string_view s) {
  for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
    const auto c = static_cast<unsigned char>(s[s.size() - back]);
    if (c < 0x80) return 0;
    if (c >= 0xC0) {
      const size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      return len > back ? back : 0;
    }
  }
  return 0;
}

// The whole text is valid UTF-8, read chunk by chunk with a sequence cut between two carried over.
bool StreamIsUtf8(const ChunkFn& next) {
  std::string joined;  // reused: the carried bytes and one chunk
  size_t carried = 0;
  bool first = true;
  for (std::string_view chunk; !(chunk = next()).empty();) {
    joined.erase(0, joined.size() - carried);
    joined.append(WithoutBom(chunk, first));
    const size_t tail = Utf8Tail(joined);
    if (!text::IsValidUtf8(std::string_view(joined).substr(0, joined.size() - tail))) return false;
    carried = tail;
  }
  return carried == 0;
}

bool IsAscii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Cuts one text's lines into pieces; holds the raw part of the current line up to kRawPart bytes
// and its decoded part up to a piece.
class CLineCutter {
 public:
  CLineCutter(unsigned decodeCp, bool asIs, size_t pieceBytes, const LogPieceFn& fn)
      : m_cp(decodeCp), m_bAsIs(asIs), m_pieceBytes(std::max<size_t>(pieceBytes, 4)), m_fn(fn) {}

  // False once the reader asked to stop.
  bool Feed(std::string_view chunk) {
    while (!chunk.empty() && m_bGoing) {
      const size_t nl = chunk.find('\n');
      m_raw.append(chunk.substr(0, nl));
      m_bLineHasBytes = true;
      if (nl == std::string_view::npos) {
        if (m_raw.size() >= kRawPart) DecodeSome();
        return m_bGoing;
      }
      chunk.remove_prefix(nl + 1);
      if (!m_raw.empty() && m_raw.back() == '\r') m_raw.pop_back();
      EndLine();
    }
    return m_bGoing;
  }

  void Finish() {
    if (m_bLineHasBytes && m_bGoing) EndLine();
  }

 private:
  static constexpr size_t kRawPart = 4096;

  // Decodes the raw part up to its last whole character, keeping a CR that a LF may follow.
  void DecodeSome() {
    size_t cut = 0;
    while (cut < m_raw.size()) {
      const size_t len = text::CharLength(m_cp, m_raw, cut);
      if (cut + len >= m_raw.size()) break;  // the last character may still be unfinished
      cut += len;
    }
    if (cut > 0 && m_raw[cut - 1] == '\r') --cut;
    Decode(std::string_view(m_raw).substr(0, cut));
    m_raw.erase(0, cut);
    HandOutFullPieces();
  }

  void Decode(std::string_view raw) {
    if (m_bAsIs || IsAscii(raw)) m_decoded.append(raw);
    else m_decoded += text::ToUtf8(raw, m_cp);
  }

  // Hands out every piece that a longer text follows.
  void HandOutFullPieces() {
    while (m_bGoing && m_decoded.size() > m_pieceBytes) {
      size_t take = 0;
      while (take < m_decoded.size()) {
        const size_t len = text::CharLength(text::kCpUtf8, m_decoded, take);
        if (take + len > m_pieceBytes) break;
        take += len;
      }
      if (take == 0) take = m_pieceBytes;
      Give(std::string_view(m_decoded).substr(0, take));
      m_decoded.erase(0, take);
    }
  }

  void EndLine() {
    Decode(m_raw);
    m_raw.clear();
    HandOutFullPieces();
    if (m_bGoing) Give(m_decoded);
    m_decoded.clear();
    m_bContinued = false;
    m_bLineHasBytes = false;
  }

  void Give(std::string_view piece) {
    m_bGoing = m_fn(SLogPiece{piece, m_bContinued});
    m_bContinued = true;
  }

  const unsigned m_cp;
  const bool m_bAsIs;
  const size_t m_pieceBytes;
  const LogPieceFn& m_fn;
  std::string m_raw;
  std::string m_decoded;
  bool m_bContinued = false;
  bool m_bLineHasBytes = false;
  bool m_bGoing = true;
};

void CutLines(const ChunkFn& next, bool utf8, unsigned fileCodePage, size_t pieceBytes, const LogPieceFn& fn) {
  CLineCutter cutter(utf8 ? text::kCpUtf8 : fileCodePage, utf8, pieceBytes, fn);
  bool first = true;
  for (std::string_view chunk; !(chunk = next()).empty();) {
    if (!cutter.Feed(WithoutBom(chunk, first))) return;
  }
  cutter.Finish();
}

}  // namespace

bool ForEachLogLine(const std::string& path, unsigned fileCodePage, const LogPieceFn& fn, size_t pieceBytes) {
  CReadOnlyFile file(path);
  struct stat st {};
  if (file.Fd() < 0 || ::fstat(file.Fd(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string buf;
  const bool utf8 = StreamIsUtf8(FileChunks(file.Fd(), buf));
  if (::lseek(file.Fd(), 0, SEEK_SET) != 0) return false;
  CutLines(FileChunks(file.Fd(), buf), utf8, fileCodePage, pieceBytes, fn);
  return true;
}

void ForEachLogLineOf(std::string_view bytes, unsigned fileCodePage, const LogPieceFn& fn, size_t pieceBytes) {
  CutLines(MemoryChunks(bytes), StreamIsUtf8(MemoryChunks(bytes)), fileCodePage, pieceBytes, fn);
}

std::vector<std::string> SplitLogLines(std::string_view bytes, unsigned fileCodePage) {
  std::vector<std::string> lines;
  ForEachLogLineOf(bytes, fileCodePage, [&lines](const SLogPiece& piece) {
    lines.emplace_back(piece.text);
    return true;
  });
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
