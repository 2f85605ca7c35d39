#include "common/ini_file.h"

#include "common/atomic_file.h"

#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/codepage.h"

namespace tessaly {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Folded(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = LowerAscii(c);
  return out;
}

// The key table's key: the header's line index, then the folded key name.
std::string KeySlot(size_t header, std::string_view key) { return std::to_string(header) + '\n' + Folded(key); }

bool HasNonAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return true;
  return false;
}

// Cuts a UTF-8 text to at most max bytes without splitting a character.
std::string CutUtf8(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  size_t end = max;
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

// Far above any INI file the program meets; more is not a settings file.
constexpr size_t kMaxIniBytes = 16 * 1024 * 1024;

// Reads at most kMaxIniBytes + 1 bytes, so that an oversized file is seen as one.
bool ReadWholeFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.clear();
  char chunk[65536];
  while (out.size() <= kMaxIniBytes) {
    in.read(chunk, sizeof chunk);
    if (in.gcount() <= 0) break;
    out.append(chunk, static_cast<size_t>(in.gcount()));
  }
  return !in.bad();
}

}  // namespace

CIniFile CIniFile::Load(const std::string& path, unsigned file_cp) {
  std::error_code ec;
  std::string bytes;
  // Only a regular file: a folder or a pipe under the name reads as nothing and never blocks.
  if (!std::filesystem::is_regular_file(path, ec) || !ReadWholeFile(path, bytes)) bytes.clear();
  const bool oversized = bytes.size() > kMaxIniBytes;
  if (oversized) bytes.resize(kMaxIniBytes);
  CIniFile ini = FromBytes(bytes, file_cp);
  ini.m_bWritable = !oversized;
  return ini;
}

CIniFile CIniFile::FromBytes(std::string_view bytes, unsigned file_cp) {
  CIniFile ini;
  ini.m_fileCp = file_cp;
  std::string_view body = bytes;
  if (body.substr(0, kBom.size()) == kBom) body.remove_prefix(kBom.size());
  const bool valid_utf8 = text::IsValidUtf8(body);
  ini.m_bUtf8 = valid_utf8 && (HasNonAscii(body) || body.size() != bytes.size());
  // An existing file keeps its own line ends; a new one gets the Windows ones.
  ini.m_bCrLf = bytes.empty() || bytes.find("\r\n") != std::string_view::npos;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t nl = bytes.find('\n', start);
    if (nl == std::string_view::npos) {
      ini.AddLine(std::string(bytes.substr(start)), "");
      break;
    }
    const bool crlf = nl > start && bytes[nl - 1] == '\r';
    const size_t end = crlf ? nl - 1 : nl;
    ini.AddLine(std::string(bytes.substr(start, end - start)), crlf ? "\r\n" : "\n");
    start = nl + 1;
  }
  ini.Reindex();
  return ini;
}

void CIniFile::Reindex() {
  m_sectionAt.clear();
  m_keyAt.clear();
  size_t header = std::string::npos;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    const SLine& line = m_lines[i];
    if (line.kind == EKind::Section) {
      header = i;
      m_sectionAt.emplace(Folded(line.name), i);  // first one wins
    } else if (line.kind == EKind::Key && header != std::string::npos) {
      m_keyAt.emplace(KeySlot(header, line.name), i);
    }
  }
}

void CIniFile::AddLine(std::string raw, std::string eol) {
  m_lines.push_back(Parsed(std::move(raw), std::move(eol)));
}

CIniFile::SLine CIniFile::Parsed(std::string raw, std::string eol) const {
  SLine line;
  std::string_view bytes = raw;
  if (m_lines.empty() && bytes.substr(0, kBom.size()) == kBom) bytes.remove_prefix(kBom.size());
  const std::string decoded = m_bUtf8 ? std::string(bytes) : text::ToUtf8(bytes, m_fileCp);
  const std::string_view t = Trim(decoded);
  if (!t.empty() && t.front() == '[') {
    const size_t close = t.rfind(']');
    if (close != std::string_view::npos && close > 0) {
      line.kind = EKind::Section;
      line.name = std::string(Trim(t.substr(1, close - 1)));
    }
  } else if (!t.empty() && t.front() != ';') {
    const size_t eq = t.find('=');
    if (eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) {
      line.kind = EKind::Key;
      line.name = std::string(Trim(t.substr(0, eq)));
      line.value = std::string(Trim(t.substr(eq + 1)));
    }
  }
  line.raw = std::move(raw);
  line.eol = std::move(eol);
  return line;
}

size_t CIniFile::FindSection(std::string_view section) const {
  const auto it = m_sectionAt.find(Folded(section));
  return it == m_sectionAt.end() ? std::string::npos : it->second;
}

size_t CIniFile::FindKey(size_t header, std::string_view key) const {
  const auto it = m_keyAt.find(KeySlot(header, key));
  return it == m_keyAt.end() ? std::string::npos : it->second;
}

std::string CIniFile::GetString(std::string_view section, std::string_view key, std::string_view def,
                                size_t buffer_size) const {
  if (buffer_size == 0) return {};
  std::string_view value = def;
  while (!value.empty() && IsBlank(value.back())) value.remove_suffix(1);
  const size_t header = FindSection(section);
  const size_t at = header == std::string::npos ? header : FindKey(header, key);
  if (at != std::string::npos) {
    value = m_lines[at].value;
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
      value = value.substr(1, value.size() - 2);
  }
  // The values are C strings in the files' other readers: nothing after a NUL counts.
  value = value.substr(0, value.find('\0'));
  return CutUtf8(value, buffer_size - 1);
}

int CIniFile::GetInt(std::string_view section, std::string_view key, int def) const {
  const std::string s = GetString(section, key, "");
  if (s.empty()) return def;
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
  long long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    n = n * 10 + (s[i] - '0');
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
  for (size_t i = header + 1; i < m_lines.size() && m_lines[i].kind != EKind::Section; ++i) {
    // A name is listed at the line that first holds it.
    if (m_lines[i].kind == EKind::Key && FindKey(header, m_lines[i].name) == i) names.push_back(m_lines[i].name);
  }
  return names;
}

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

bool CIniFile::SetString(std::string_view section, std::string_view key, std::string_view value) {
  if (!m_bWritable) return false;
  // A line break, a NUL or a bracket in a name would change what the file says elsewhere.
  auto breaks_lines = [](std::string_view s) { return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos; };
  if (breaks_lines(section) || breaks_lines(key) || breaks_lines(value)) return false;
  if (Trim(section) != section || Trim(key) != key || section.empty() || key.empty()) return false;
  if (section.find(']') != section.npos || key.find('=') != key.npos || key.front() == '[' || key.front() == ';')
    return false;

  const size_t header = FindSection(section);
  const size_t at = header == std::string::npos ? header : FindKey(header, key);
  std::string raw;
  if (at != std::string::npos) {
    // Keep the key as the file spells it.
    if (!Encode(m_lines[at].name + "=" + std::string(value), raw)) return false;
    m_lines[at] = Parsed(std::move(raw), m_lines[at].eol);
    Reindex();
    return true;
  }
  if (!Encode(std::string(key) + "=" + std::string(value), raw)) return false;
  const std::string eol = NewLineEnd();
  if (header != std::string::npos) {
    size_t last = header;
    for (size_t i = header + 1; i < m_lines.size() && m_lines[i].kind != EKind::Section; ++i)
      if (!Trim(m_lines[i].raw).empty()) last = i;
    if (m_lines[last].eol.empty()) m_lines[last].eol = eol;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(last + 1), Parsed(std::move(raw), eol));
    Reindex();
    return true;
  }
  std::string head;
  if (!Encode("[" + std::string(section) + "]", head)) return false;
  if (!m_lines.empty()) {
    if (m_lines.back().eol.empty()) m_lines.back().eol = eol;
    if (!Trim(m_lines.back().raw).empty()) m_lines.push_back(Parsed("", eol));
  }
  m_lines.push_back(Parsed(std::move(head), eol));
  m_lines.push_back(Parsed(std::move(raw), eol));
  Reindex();
  return true;
}

std::string CIniFile::Bytes() const {
  std::string out;
  for (const SLine& line : m_lines) {
    out += line.raw;
    out += line.eol;
  }
  return out;
}

bool CIniFile::Save(const std::string& path) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target = path;
  if (fs::is_symlink(target, ec)) {
    const fs::path resolved = fs::canonical(target, ec);
    if (ec) return false;
    target = resolved;
  }
  mode_t mode = 0644;
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
  }
  return WriteFileAtomically(target.string(), Bytes(), mode);
}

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
  CIniFile ini = CIniFile::Load(path, file_cp);
  return ini.SetString(section, key, value) && ini.Save(path);
}

}  // namespace tessaly
