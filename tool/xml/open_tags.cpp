/*
 * Matches end tags to open tags on a stack whose entries from index 32 up are also indexed by
 * name. The map holds the innermost deep entry of a name, and prevSame links it to the next one
 * further out, so a pop can restore the map without a search.
 */
#include "xml/open_tags.h"

#include <algorithm>

#include "xml/token_scanner.h"

namespace xml {

bool COpenTags::Equal(std::string_view open, std::string_view name) const {
  if (open.size() != name.size()) return false;
  if (!m_ignoreCase) return open == name;
  return CompareNames(open.data(), name.data(), static_cast<int32_t>(name.size()), true) == 0;
}

// Names equal under CompareNames have equal keys: letters fold up to the first byte above 0x7F.
std::string COpenTags::Key(std::string_view name) const {
  std::string key(name);
  if (m_ignoreCase) {
    for (char& c : key) {
      if (static_cast<unsigned char>(c) > 0x7F) break;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
  }
  return key;
}

void COpenTags::PushDeep(std::string_view name, int32_t elem) {
  const int32_t k = Size();
  int32_t prevSame = -1;
  if (k >= kScanDepth) {
    auto [it, added] = m_deepByName.try_emplace(Key(name), k);
    if (!added) {
      // With a name open at 33 and pushed again at 40, the map moves to 40 and the new entry
      // remembers 33.
      prevSame = it->second;
      it->second = k;
    }
  }
  m_tags.push_back({name, elem, prevSame});
}

void COpenTags::PopDeep() {
  const int32_t k = Size() - 1;
  if (k >= kScanDepth) {
    const OpenTag& t = m_tags.back();
    if (t.prevSame < 0)
      m_deepByName.erase(Key(t.name));
    else
      m_deepByName[Key(t.name)] = t.prevSame;
  }
  m_tags.pop_back();
}

int32_t COpenTags::FindFurther(std::string_view name) const {
  if (m_tags.empty()) return -1;
  if (Equal(m_tags.back().name, name)) return Size() - 1;
  if (Size() > kScanDepth) {
    // A deep entry lies further in than all shallow ones, so a hit here settles the search before
    // the scan.
    if (auto it = m_deepByName.find(Key(name)); it != m_deepByName.end()) return it->second;
  }
  for (int32_t k = std::min(Size(), kScanDepth) - 1; k >= 0; --k)
    if (Equal(m_tags[k].name, name)) return k;
  return -1;
}

}  // namespace xml
