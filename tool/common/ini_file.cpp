#include "common/ini_file.h"

#include "common/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/codepage.h"

namespace tessaly {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// A line feed is not listed because lines are already split there; a carriage return is, so a
// stray one is trimmed.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool HasNonAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

// At most max bytes of a UTF-8 text without splitting a character.
std::string_view CutUtf8(std::string_view s, size_t max) {
  if (s.size() <= max) return s;
  // Steps back while the first byte left out is a continuation byte. With a two-byte character and
  // max 1, the result is empty.
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

// Far above any INI file the program meets; more is not a settings file.
constexpr size_t kMaxIniBytes = 16 * 1024 * 1024;

// Seeds that keep section names apart from key names, and keys of one header from another's.
constexpr uint64_t kSectionSeed = 0x9E3779B97F4A7C15ull;
// The 1 added keeps the entry at index 0 from getting a zero seed.
uint64_t KeySeed(size_t header) { return (static_cast<uint64_t>(header) + 1) * 0xC2B2AE3D27D4EB4Full; }

// Missing: no file of that name. Unreadable: one that is there but cannot be read whole.
enum class ERead { Ok, Missing, Unreadable, Oversized };

// Only a regular file is read: a folder or a pipe under the name reads as nothing and never blocks.
ERead ReadSettingsFile(const std::string& path, std::string& out) {
  out.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? ERead::Missing : ERead::Unreadable;
  struct stat st {};
  ERead result = ERead::Ok;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    result = ERead::Unreadable;
  } else if (static_cast<unsigned long long>(st.st_size) > kMaxIniBytes) {
    result = ERead::Oversized;
  } else {
    out.reserve(static_cast<size_t>(st.st_size));
    char chunk[65536];
    for (;;) {
      const ssize_t n = ::read(fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result = ERead::Unreadable;
        break;
      }
      if (n == 0) break;
      // The file grew while it was read.
      if (out.size() + static_cast<size_t>(n) > kMaxIniBytes) {
        result = ERead::Oversized;
        break;
      }
      out.append(chunk, static_cast<size_t>(n));
    }
  }
  ::close(fd);
  if (result != ERead::Ok) out.clear();
  return result;
}

// The end of the line that starts at begin, without its line end, and the start of the next one.
void LineAt(std::string_view bytes, size_t begin, size_t& end, size_t& next) {
  const size_t nl = bytes.find('\n', begin);
  if (nl == std::string_view::npos) {
    // With no line feed left, next equals end; SetString relies on this to see that the last line
    // is not closed.
    end = next = bytes.size();
    return;
  }
  // The test against begin keeps the look back for a carriage return inside this line.
  end = (nl > begin && bytes[nl - 1] == '\r') ? nl - 1 : nl;
  next = nl + 1;
}

}  // namespace

CIniFile CIniFile::Load(const std::string& path, unsigned file_cp) {
  std::string bytes;
  const ERead read = ReadSettingsFile(path, bytes);
  if (read == ERead::Oversized) return FromBytes(std::string(kMaxIniBytes + 1, '\0'), file_cp);
  CIniFile ini = Parse(std::move(bytes), file_cp);
  // Written from what could not be read, the file would lose every other line.
  if (read == ERead::Unreadable) ini.m_bWritable = false;
  return ini;
}

CIniFile CIniFile::FromBytes(std::string_view bytes, unsigned file_cp) {
  if (bytes.size() <= kMaxIniBytes) return Parse(std::string(bytes), file_cp);
  CIniFile ini = Parse({}, file_cp);
  // SetString then refuses, so WriteIniString cannot replace the oversized file with a nearly
  // empty one.
  ini.m_bWritable = false;
  return ini;
}

CIniFile CIniFile::Parse(std::string bytes, unsigned file_cp) {
  CIniFile ini;
  ini.m_fileCp = file_cp;
  ini.m_bytes = std::move(bytes);
  std::string_view body = ini.m_bytes;
  const bool bom = body.substr(0, kBom.size()) == kBom;
  if (bom) body.remove_prefix(kBom.size());
  // Plain ASCII without the leading mark does not count as UTF-8, so non-ASCII text set later is
  // written in file_cp.
  ini.m_bUtf8 = text::IsValidUtf8(body) && (bom || HasNonAscii(body));
  // Byte 0x81 serves as the probe for a code page with multi-byte characters; CharAt steps by
  // single bytes when this is false.
  ini.m_bDbcs = !ini.m_bUtf8 && text::IsLeadByte(file_cp, 0x81);
  // An existing file keeps its own line ends; a new one gets the Windows ones.
  ini.m_bCrLf = ini.m_bytes.empty() || ini.m_bytes.find("\r\n") != std::string::npos;
  ini.Reindex();
  return ini;
}

// Entries hold offsets into m_bytes, so this must run after every change to m_bytes.
void CIniFile::Reindex() {
  m_entries.clear();
  m_slots.clear();
  size_t header = std::string::npos;
  for (size_t begin = 0, end = 0, next = 0; begin < m_bytes.size(); begin = next) {
    LineAt(m_bytes, begin, end, next);
    IndexLine(begin, end, header);
  }
  m_slots.reserve(m_entries.size());
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const SEntry& e = m_entries[i];
    m_slots.push_back({Hash(e.section ? kSectionSeed : KeySeed(e.header), Name(e)), static_cast<uint32_t>(i)});
  }
  // Equal hashes stay in file order, which makes the first of several equal names win a lookup.
  std::sort(m_slots.begin(), m_slots.end(), [](const SSlot& a, const SSlot& b) {
    return a.hash != b.hash ? a.hash < b.hash : a.entry < b.entry;
  });
}

// Adds at most one entry. header carries the current section from line to line and stays npos
// until the first one is met.
void CIniFile::IndexLine(size_t begin, size_t end, size_t& header) {
  const std::string_view all = m_bytes;
  std::string_view t = all.substr(begin, end - begin);
  if (begin == 0 && t.substr(0, kBom.size()) == kBom) t.remove_prefix(kBom.size());
  t = Trim(t);
  if (t.empty() || t.front() == ';') return;
  auto offset = [&all](std::string_view part) { return static_cast<uint32_t>(part.data() - all.data()); };
  auto length = [](std::string_view part) { return static_cast<uint32_t>(part.size()); };
  if (t.front() == '[') {
    // The last ']' that is a character of its own, not the second byte of a pair.
    size_t close = std::string_view::npos;
    for (size_t i = 0; i < t.size(); i += CharAt(t, i))
      if (t[i] == ']') close = i;
    // A line with "[" but no "]" is skipped and header stays, so the keys below it still belong to
    // the section before.
    if (close == std::string_view::npos || close == 0) return;
    const std::string_view name = Trim(t.substr(1, close - 1));
    // A section's header is its own index, and its keys store that same index.
    header = m_entries.size();
    m_entries.push_back({static_cast<uint32_t>(begin), offset(name), length(name), 0, 0,
                         static_cast<uint32_t>(header), true});
    return;
  }
  // A key before any section belongs to none and is never found.
  const size_t eq = t.find('=');
  if (header == std::string::npos || eq == std::string_view::npos) return;
  const std::string_view name = Trim(t.substr(0, eq));
  if (name.empty()) return;
  const std::string_view value = Trim(t.substr(eq + 1));
  m_entries.push_back({static_cast<uint32_t>(begin), offset(name), length(name), offset(value), length(value),
                       static_cast<uint32_t>(header), false});
}

// Gives the length in bytes of the character at i. It is at least 1, so loops that step by it end,
// and a lead byte cut off at the end counts as a single byte.
size_t CIniFile::CharAt(std::string_view s, size_t i) const {
  if (!m_bDbcs || i + 1 >= s.size() || !text::IsLeadByte(m_fileCp, static_cast<unsigned char>(s[i]))) return 1;
  const auto trail = static_cast<unsigned char>(s[i + 1]);
  // Under this code page a digit in second place marks a four-byte character, provided all four
  // bytes are there.
  if (m_fileCp == 54936 && trail >= '0' && trail <= '9') return i + 3 < s.size() ? 4 : 1;
  return (trail >= 0x40 && trail != 0x7F && trail != 0xFF) ? 2 : 1;
}

// Must fold exactly as SameName does, or names that are equal there would land under different
// hashes and not be found.
uint64_t CIniFile::Hash(uint64_t seed, std::string_view name) const {
  uint64_t h = seed ^ 0xCBF29CE484222325ull;
  for (size_t i = 0; i < name.size();) {
    const size_t n = CharAt(name, i);
    for (size_t k = 0; k < n; ++k) {
      // ASCII letters fold only as characters of their own. The second byte of a pair may look
      // like a letter, and folding it would change the character.
      const char c = n == 1 ? LowerAscii(name[i]) : name[i + k];
      h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    }
    i += n;
  }
  return h;
}

// Equal lengths are checked first, which keeps b in range while the steps follow the characters of
// a. In a double-byte file 83 41 and 83 61 stay different, though "A" and "a" match.
bool CIniFile::SameName(std::string_view a, std::string_view b) const {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size();) {
    const size_t n = CharAt(a, i);
    if (n == 1 ? LowerAscii(a[i]) != LowerAscii(b[i]) : a.substr(i, n) != b.substr(i, n)) return false;
    i += n;
  }
  return true;
}

// Returns false when the name cannot be written in the file's code page; the callers then report
// it as not found.
bool CIniFile::FileName(std::string_view utf8, std::string& out) const {
  if (m_bUtf8 || m_fileCp == text::kCpUtf8 || !HasNonAscii(utf8)) {
    out = std::string(utf8);
    return true;
  }
  return Encode(utf8, out);
}

size_t CIniFile::FindSection(std::string_view section) const {
  std::string name;
  return FileName(section, name) ? FindSectionBytes(name) : std::string::npos;
}

size_t CIniFile::FindKey(size_t header, std::string_view key) const {
  std::string name;
  return FileName(key, name) ? FindKeyBytes(header, name) : std::string::npos;
}

size_t CIniFile::FindSectionBytes(std::string_view name) const {
  const uint64_t h = Hash(kSectionSeed, name);
  // Jumps to the first slot with this hash; the names are still compared, as different names can
  // share one.
  auto it = std::lower_bound(m_slots.begin(), m_slots.end(), h, [](const SSlot& s, uint64_t v) { return s.hash < v; });
  for (; it != m_slots.end() && it->hash == h; ++it) {
    const SEntry& e = m_entries[it->entry];
    if (e.section && SameName(Name(e), name)) return it->entry;
  }
  return std::string::npos;
}

// Looks under one header entry only. When a section appears twice, lookups by name reach the
// first, so keys under the second are not found through it.
size_t CIniFile::FindKeyBytes(size_t header, std::string_view name) const {
  const uint64_t h = Hash(KeySeed(header), name);
  auto it = std::lower_bound(m_slots.begin(), m_slots.end(), h, [](const SSlot& s, uint64_t v) { return s.hash < v; });
  for (; it != m_slots.end() && it->hash == h; ++it) {
    const SEntry& e = m_entries[it->entry];
    if (!e.section && e.header == header && SameName(Name(e), name)) return it->entry;
  }
  return std::string::npos;
}

std::string_view CIniFile::CutToBuffer(std::string_view value, size_t max) const {
  if (value.size() <= max) return value;
  if (m_bUtf8 || m_fileCp == text::kCpUtf8) return CutUtf8(value, max);
  if (!m_bDbcs) return value.substr(0, max);
  // Adds whole characters while they fit: two double-byte characters with max 3 give 2 bytes.
  size_t end = 0;
  while (end < value.size() && end + CharAt(value, end) <= max) end += CharAt(value, end);
  return value.substr(0, end);
}

std::string CIniFile::Decoded(std::string_view bytes) const {
  if (m_bUtf8 || !HasNonAscii(bytes)) return std::string(bytes);
  return text::ToUtf8(bytes, m_fileCp);
}

// A present value loses one pair of matching quotes and is cut at a NUL, then to the buffer, and
// decoded last. One byte is kept for the terminator: a buffer of 4 gives "abc" for "abcdef".
std::string CIniFile::GetString(std::string_view section, std::string_view key, std::string_view def,
                                size_t buffer_size) const {
  if (buffer_size == 0) return {};
  const size_t header = FindSection(section);
  const size_t at = header == std::string::npos ? header : FindKey(header, key);
  if (at == std::string::npos) {
    while (!def.empty() && IsBlank(def.back())) def.remove_suffix(1);
    // The values are C strings in the files' other readers: nothing after a NUL counts.
    return std::string(CutUtf8(def.substr(0, def.find('\0')), buffer_size - 1));
  }
  std::string_view value = Value(m_entries[at]);
  // The size test keeps a lone quote from counting as both ends of a pair.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  value = value.substr(0, value.find('\0'));
  // The limit is the reader's buffer, so it counts the file's own bytes.
  return Decoded(CutToBuffer(value, buffer_size - 1));
}

// The default stands in for an empty value as well as a missing key. Reading stops at the first
// character that is no digit, so "12px" gives 12 and "px" gives 0.
int CIniFile::GetInt(std::string_view section, std::string_view key, int def) const {
  const std::string s = GetString(section, key, "");
  if (s.empty()) return def;
  // Blanks can still lead here when the value was quoted, as in " 5" with its quotes removed.
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
    // Held at INT_MAX + 1, n cannot overflow however many digits follow, and its negative is
    // exactly INT_MIN. A positive value is then lowered to INT_MAX.
    if (n > static_cast<long long>(INT_MAX) + 1) n = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) return static_cast<int>(-n);
  return n > INT_MAX ? INT_MAX : static_cast<int>(n);
}

bool CIniFile::HasSection(std::string_view section) const { return FindSection(section) != std::string::npos; }

std::vector<std::string> CIniFile::KeyNames(std::string_view section) const {
  std::vector<std::string> names;
  const size_t header = FindSection(section);
  if (header == std::string::npos) return names;
  // Keys follow their section in the index, so the next section entry ends the list.
  for (size_t i = header + 1; i < m_entries.size() && !m_entries[i].section; ++i) {
    // A name is listed at the line that first holds it.
    const std::string_view name = Name(m_entries[i]);
    // The lookup returns the first match, so of "x=1" and "X=2" just "x" is listed.
    if (FindKeyBytes(header, name) == i) names.push_back(Decoded(name));
  }
  return names;
}

// Fails on text that is not valid UTF-8 or does not convert, so SetString can give up before it
// changes anything.
bool CIniFile::Encode(std::string_view utf8, std::string& out) const {
  if (m_bUtf8 || m_fileCp == text::kCpUtf8) {
    if (!text::IsValidUtf8(utf8)) return false;
    out = std::string(utf8);
    return true;
  }
  auto converted = text::Convert(utf8, text::kCpUtf8, m_fileCp);
  if (!converted) return false;
  out = std::move(*converted);
  return true;
}

std::string CIniFile::NewLineEnd() const { return m_bCrLf ? "\r\n" : "\n"; }

// Replaces the key's line, adds one to the section, or appends a new section. All work is done on
// a copy, so a false return leaves the text and its index untouched.
bool CIniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  if (!m_bWritable) return false;
  // A line break, a NUL or a bracket in a name would change what the file says elsewhere.
  auto breaks_lines = [](std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; };
  if (breaks_lines(section) || breaks_lines(key) || breaks_lines(value)) return false;
  // Names are trimmed when indexed, so one with outer blanks could not be found again.
  if (Trim(section) != section || Trim(key) != key || section.empty() || key.empty()) return false;
  // A key that starts with "[" or ";" would be read back as a section or a skipped line.
  if (section.find(']') != section.npos || key.find('=') != key.npos || key.front() == '[' || key.front() == ';')
    return false;

  std::string raw_value;
  if (!Encode(value, raw_value)) return false;
  const std::string eol = NewLineEnd();
  const size_t header = FindSection(section);
  const size_t at = header == std::string::npos ? header : FindKey(header, key);
  std::string bytes = m_bytes;
  if (at != std::string::npos) {
    // The line becomes name=value, the key spelt as the file spells it.
    const SEntry& e = m_entries[at];
    size_t end = 0, next = 0;
    LineAt(bytes, e.line, end, next);
    // The old line end lies outside the replaced range and stays; blanks before the name go.
    bytes.replace(e.line, end - e.line, std::string(Name(e)) + "=" + raw_value);
  } else {
    std::string raw_key;
    if (!Encode(key, raw_key)) return false;
    const std::string line = raw_key + "=" + raw_value;
    if (header != std::string::npos) {
      // After the section's last line that is not blank.
      size_t limit = bytes.size();
      for (size_t i = header + 1; i < m_entries.size(); ++i) {
        if (m_entries[i].section) {
          limit = m_entries[i].line;
          break;
        }
      }
      size_t insert = 0;
      bool has_end = true;
      // Starts at the header line itself, so a section without keys gets the new line right below
      // it.
      for (size_t begin = m_entries[header].line, end = 0, next = 0; begin < limit; begin = next) {
        LineAt(bytes, begin, end, next);
        if (Trim(std::string_view(bytes).substr(begin, end - begin)).empty()) continue;
        insert = next;
        // False only when the file's last line is not closed. Adding y=2 to "[a]\nx=1" then puts a
        // line end first and gives "[a]\nx=1\ny=2\n".
        has_end = next > end;
      }
      std::string add = has_end ? line + eol : eol + line + eol;
      bytes.insert(insert, add);
    } else {
      std::string head;
      if (!Encode("[" + std::string(section) + "]", head)) return false;
      // A new section is set off by one blank line unless the last line is already blank: "x=1\n"
      // becomes "x=1\n\n" before the header.
      if (!bytes.empty()) {
        size_t last = bytes.size() - 1;  // the last line: the one the final line end closes, or the tail
        if (bytes.back() == '\n') {
          // When the text is a single line feed, last is 0 and last - 1 would wrap around, hence
          // the separate case.
          const size_t before = last == 0 ? std::string::npos : bytes.rfind('\n', last - 1);
          last = before == std::string::npos ? 0 : before + 1;
        } else {
          const size_t before = bytes.rfind('\n');
          last = before == std::string::npos ? 0 : before + 1;
        }
        size_t end = 0, next = 0;
        LineAt(bytes, last, end, next);
        const bool blank = Trim(std::string_view(bytes).substr(last, end - last)).empty();
        if (bytes.back() != '\n') bytes += eol;
        if (!blank) bytes += eol;
      }
      bytes += head + eol + line + eol;
    }
  }
  // A larger result would load as read-only the next time.
  if (bytes.size() > kMaxIniBytes) return false;
  m_bytes = std::move(bytes);
  Reindex();
  return true;
}

std::string CIniFile::Bytes() const { return m_bytes; }

bool CIniFile::Save(const std::string& path) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  // The rename would replace a link with a plain file, so the file it points to is written
  // instead. A link that leads nowhere makes the save fail.
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (ec) return false;
    target = resolved;
  }
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    // An existing file keeps its permission bits; 0644 is for a new one.
    mode = st.st_mode & 07777;
  }
  return WriteFileAtomically(target.string(), Bytes(), mode);
}

// Loads and indexes the whole file for one value; a caller that needs several can keep a CIniFile.
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def, unsigned file_cp, size_t buffer_size) {
  return CIniFile::Load(path, file_cp).GetString(section, key, def, buffer_size);
}

int ReadIniInt(const std::string& path, std::string_view section, std::string_view key, int def,
               unsigned file_cp) {
  return CIniFile::Load(path, file_cp).GetInt(section, key, def);
}

bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value, unsigned file_cp) {
  // A missing file loads as empty, so the first write creates it with CR LF line ends.
  CIniFile ini = CIniFile::Load(path, file_cp);
  return ini.SetString(section, key, value) && ini.Save(path);
}

}  // namespace tessaly
