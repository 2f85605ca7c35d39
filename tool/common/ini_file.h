// INI files with the behaviour of the Windows private-profile functions, shared byte for
// byte with the Windows tool: every INI file of the program is read and written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly {

// The read buffer the program uses for every INI value: values keep at most 255 bytes.
constexpr size_t kIniBufferSize = 256;

class CIniFile {
 public:
  // Reads the file; a missing or unreadable file, or one above 16 MiB, gives an empty one (every
  // read gives its default). Only a missing one may be written: a file that is there but cannot
  // be read (its permissions, not a regular file, a read error) or is oversized is never replaced.
  static CIniFile Load(const std::string& path, unsigned file_cp);
  // Parses bytes as read from a file: UTF-8 when they are valid UTF-8, else the file code page.
  static CIniFile FromBytes(std::string_view bytes, unsigned file_cp);

  // Section and key compared without ASCII case, first match wins; value trimmed, one pair of
  // enclosing quotes dropped, cut to buffer_size - 1 bytes of the file on a character boundary,
  // then converted. A default is cut to buffer_size - 1 bytes of UTF-8.
  std::string GetString(std::string_view section, std::string_view key, std::string_view def,
                        size_t buffer_size = kIniBufferSize) const;
  // Leading blanks, a sign and decimal digits; an absent or empty value gives def, no digits 0.
  int GetInt(std::string_view section, std::string_view key, int def) const;
  bool HasSection(std::string_view section) const;
  // The key names of the first matching section, in file order, each once.
  std::vector<std::string> KeyNames(std::string_view section) const;

  // Sets the first matching key, or adds it to its section, or adds the section; every other
  // line stays byte for byte. False (nothing changed) for names or values that would break the
  // line structure, a value the file's encoding cannot hold, or a file too large to be a settings file.
  bool SetString(std::string_view section, std::string_view key, std::string_view value);

  // The file as it would be written.
  std::string Bytes() const;
  // Replaces the file at path with Bytes() (written beside it, then renamed over it).
  bool Save(const std::string& path) const;

 private:
  // One section header or key line, by its offsets in m_bytes; other lines are not kept.
  struct SEntry {
    uint32_t line;      // the line's first byte
    uint32_t nameAt;    // trimmed name
    uint32_t nameLen;
    uint32_t valueAt;   // trimmed value (keys; quotes kept)
    uint32_t valueLen;
    uint32_t header;    // keys: the entry of their section header; headers: their own
    bool section;
  };
  // A folded name's hash and its entry; sorted, so equal names lie together in file order.
  struct SSlot {
    uint64_t hash;
    uint32_t entry;
  };

  static CIniFile Parse(std::string bytes, unsigned file_cp);
  // Rebuilds m_entries and m_slots from m_bytes; every change of m_bytes ends with it.
  void Reindex();
  void IndexLine(size_t begin, size_t end, size_t& header);
  std::string_view Name(const SEntry& e) const { return std::string_view(m_bytes).substr(e.nameAt, e.nameLen); }
  std::string_view Value(const SEntry& e) const { return std::string_view(m_bytes).substr(e.valueAt, e.valueLen); }
  // A name as the file would spell it; false when the file's code page cannot hold it.
  bool FileName(std::string_view utf8, std::string& out) const;
  uint64_t Hash(uint64_t seed, std::string_view name) const;
  bool SameName(std::string_view a, std::string_view b) const;
  // Entry index of the first matching section header, or npos; the name in UTF-8 or as the file
  // spells it.
  size_t FindSection(std::string_view section) const;
  size_t FindSectionBytes(std::string_view name) const;
  // Entry index of the first matching key under the header entry, or npos.
  size_t FindKey(size_t header, std::string_view key) const;
  size_t FindKeyBytes(size_t header, std::string_view name) const;
  // At most max bytes of a value without splitting a character of the file's encoding.
  std::string_view CutToBuffer(std::string_view value, size_t max) const;
  // Byte length of the character at s[i] in the file's encoding.
  size_t CharAt(std::string_view s, size_t i) const;
  std::string Decoded(std::string_view bytes) const;
  bool Encode(std::string_view utf8, std::string& out) const;
  std::string NewLineEnd() const;

  std::string m_bytes;  // the file, kept once; names and values are converted when read
  std::vector<SEntry> m_entries;
  std::vector<SSlot> m_slots;
  unsigned m_fileCp = 936;
  bool m_bDbcs = false;  // a double-byte code page: an ASCII byte may be the second of a pair
  bool m_bUtf8 = false;  // the file holds UTF-8 text beyond ASCII, so new lines are UTF-8 too
  bool m_bCrLf = true;   // line end for added lines
  bool m_bWritable = true;  // false for a file that could not be read whole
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
