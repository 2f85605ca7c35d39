// The start tags still open while the tree is built, innermost last.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace xml {

struct OpenTag {
  std::string_view name;  // points into the document text
  int32_t elem;           // 0: nested too deep to be recorded
  int32_t prevSame;       // next open tag of the same name further out, for deep entries; -1 none
};

// An end tag closes the innermost open tag of its name. Shallow stacks are scanned; entries past
// the first few are also indexed by name, so that stray end tags over a deep stack cost no scan.
class COpenTags {
 public:
  explicit COpenTags(bool ignoreCase) : m_ignoreCase(ignoreCase) { m_tags.reserve(7); }

  void Push(std::string_view name, int32_t elem) {
    if (Size() < kScanDepth) m_tags.push_back({name, elem, -1});
    else PushDeep(name, elem);
  }
  void Pop() {
    if (Size() <= kScanDepth) m_tags.pop_back();
    else PopDeep();
  }
  // Index of the innermost open tag of that name, -1 when none.
  int32_t Find(std::string_view name) const {
    // Nearly every end tag closes the innermost open tag.
    if (!m_tags.empty() && !m_ignoreCase && m_tags.back().name == name) return Size() - 1;
    return FindFurther(name);
  }

  bool Empty() const { return m_tags.empty(); }
  int32_t Size() const { return static_cast<int32_t>(m_tags.size()); }
  const OpenTag& Back() const { return m_tags.back(); }

 private:
  static constexpr int32_t kScanDepth = 32;
  void PushDeep(std::string_view name, int32_t elem);
  void PopDeep();
  int32_t FindFurther(std::string_view name) const;
  bool Equal(std::string_view open, std::string_view name) const;
  std::string Key(std::string_view name) const;

  bool m_ignoreCase;
  std::vector<OpenTag> m_tags;
  std::unordered_map<std::string, int32_t> m_deepByName;  // innermost deep entry of each name
};

}  // namespace xml
