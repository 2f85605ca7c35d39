// INI files with the behaviour of the Windows private-profile functions, shared byte for
// byte with the Windows tool: every INI file of the program is read and written here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaly {

// The read buffer the program uses for every INI value: values keep at most 255 bytes.
constexpr size_t kIniBufferSize = 256;

class CIniFile {
 public:
  // Reads the file; a missing or unreadable file gives an empty one (every read gives its default).
  static CIniFile Load(const std::string& path, unsigned file_cp);
  // Parses bytes as read from a file: UTF-8 when they are valid UTF-8, else the file code page.
  static CIniFile FromBytes(std::string_view bytes, unsigned file_cp);

  // Section and key compared without ASCII case, first match wins; value trimmed, one pair of
  // enclosing quotes dropped, cut to buffer_size - 1 bytes on a character boundary.
  std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                        size_t buffer_size = kIniBufferSize) const;
  // Leading blanks, a sign and decimal digits; an absent or empty value gives def, no digits 0.
  int GetInt(std::string_view section, std::string_view key, int def) const;
  bool HasSection(std::string_view section) const;
  // The key names of the first matching section, in file order, each once.
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets the first matching key, or adds it to its section, or adds the section; every other
  // line stays byte for byte. False (nothing changed) for names or values that would break the
  // line structure, a value the file's encoding cannot hold, or a file too large to hold whole.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);

  // The file as it would be written.
  std::string Bytes() const;
  // Replaces the file at path with Bytes() (written beside it, then renamed over it).
  bool Save(const std::string& path) const;

 private:
  enum class EKind { Other, Section, Key };
  struct SLine {
    std::string raw;  // bytes without the line end
    std::string eol;  // "\r\n", "\n" or "" for a last line without one
    EKind kind = EKind::Other;
    std::string name;   // section or key name, decoded and trimmed
    std::string value;  // key value, decoded and trimmed (quotes kept)
  };

  void AddLine(std::string raw, std::string eol);
  SLine Parsed(std::string raw, std::string eol) const;
  // Index of the first matching section's header line, or npos.
  size_t FindSection(std::string_view section) const;
  // Index of the first matching key line of the section starting at header, or npos.
  size_t FindKey(size_t header, std::string_view key) const;
  // Rebuilds the lookup tables from m_lines; every change of m_lines ends with it.
  void Reindex();
  bool Encode(std::string_view utf8, std::string& out) const;
  std::string NewLineEnd() const;

  std::vector<SLine> m_lines;
  // Lookups by folded name, so a file of many sections or keys is not read again per value:
  // the first header of each section name, and the first line of each key under each header.
  std::unordered_map<std::string, size_t> m_sectionAt;
  std::unordered_map<std::string, size_t> m_keyAt;
  unsigned m_fileCp = 936;
  bool m_bUtf8 = false;  // the file holds UTF-8 text beyond ASCII, so new lines are UTF-8 too
  bool m_bCrLf = true;   // line end for added lines
  bool m_bWritable = true;  // false when only the start of an oversized file was read
};

// One-call forms on a file path, as the program's INI users need them.
std::string ReadIniString(const std::string& path, std::string_view section, std::string_view key,
                          std::string_view def, unsigned file_cp, size_t buffer_size = kIniBufferSize);
int ReadIniInt(const std::string& path, std::string_view section, std::string_view key, int def,
               unsigned file_cp);
// Reads, changes and saves the file; false when the value cannot be set or the file written.
bool WriteIniString(const std::string& path, std::string_view section, std::string_view key,
                    std::string_view value, unsigned file_cp);

}  // namespace tessaly
