// Moving the three positions over the element index and reading names and texts.
#include <algorithm>
#include <cstring>

#include "xml/byte_search.h"
#include "xml/xml_document.h"
#include "xml/xml_node.h"

using namespace xml;

void CXmlDocument::ResetPosition() {
  m_iPosParent = m_iPos = m_iPosChild = 0;
  m_nNodeType = m_nNodeOffset = m_nNodeLength = 0;
}

namespace {

// Bytes that end a path's plain element name or call for the general reading of the path: its
// delimiters, bytes that end a tag name, and bytes above 0x7F (lead bytes in some code pages).
struct PlainNameStops {
  bool stop[256] = {};
  constexpr PlainNameStops() {
    for (const unsigned char c :
         {'\0', ' ', '\t', '\n', '\r', '/', '=', '[', ']', '!', '"', '\'', ';', '<', '>', '?', '\\'})
      stop[c] = true;
    for (int c = 0x80; c < 256; ++c) stop[c] = true;
  }
};
constexpr PlainNameStops kPlainName;

}  // namespace

int32_t CXmlDocument::FindInLevel(int32_t parent, int32_t after, const char* path) const {
  int32_t cand = after ? Elem(after).iElemNext : Elem(parent).iElemChild;
  if (!path || !*path) return cand;
  const bool ignoreCase = (m_nOptions & kXmlIgnoreCase) != 0;
  const char* doc = m_strDoc.c_str();
  // The tag's name read as the scanner reads it, compared with the path's first name.
  const auto tokenMatches = [&](int32_t at, const char* name) {
    TokenScanner s(doc, at, m_nOptions);
    if (!s.NextToken()) return false;
    const int32_t len = s.TokenLength();
    return CompareNames(s.szDoc + s.nL, name, len, ignoreCase) == 0 &&
           IsPathEnd(static_cast<unsigned char>(name[len]));
  };
  // The usual path, one plain ASCII name: a tag matches exactly when it begins with the name
  // and a name-ending byte follows, in any code page, since no byte of the name is a lead byte.
  if (!ignoreCase) {
    size_t n = 0;
    while (!kPlainName.stop[static_cast<unsigned char>(path[n])]) ++n;
    if (path[n] == 0) {
      for (; cand; cand = Elem(cand).iElemNext) {
        const int32_t at = Elem(cand).nStart + 1;
        const char* tag = doc + at;
        if (IsXmlSpace(static_cast<unsigned char>(*tag))) {
          if (tokenMatches(at, path)) return cand;
          continue;
        }
        // Byte by byte: most candidates differ in their first bytes, and the name holds no NUL,
        // so the text's end stops the loop too.
        size_t i = 0;
        while (i < n && tag[i] == path[i]) ++i;
        if (i == n && EndsName(static_cast<unsigned char>(tag[n]))) return cand;
      }
      return 0;
    }
  }
  const bool* lead = AnsiLeadBytes();
  const PathRecord rec = ParsePath(path, lead);
  if (rec.nKind == -1 || rec.nKind == 2 || rec.nKind == 3) return 0;
  if (rec.nKind == 0) return cand;
  const auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
  const char* name = rec.szFirstName;
  const auto nameLen = static_cast<size_t>(rec.nFirstNameLength);
  // A tag name that matches begins with the path's first name, so a candidate whose text does
  // not is passed over without reading its name.
  const auto cannotMatch = [&](const char* tag) {
    if (IsXmlSpace(static_cast<unsigned char>(*tag))) return false;
    if (!ignoreCase) {
      for (size_t i = 0; i < nameLen; ++i)
        if (tag[i] != name[i]) return true;
      return false;
    }
    for (size_t i = 0; i < nameLen; ++i)
      if (fold(static_cast<unsigned char>(tag[i])) != fold(static_cast<unsigned char>(name[i]))) return true;
    return false;
  };
  for (; cand; cand = Elem(cand).iElemNext) {
    const int32_t at = Elem(cand).nStart + 1;
    if (cannotMatch(doc + at)) continue;
    if (tokenMatches(at, name)) return cand;
  }
  return 0;
}

bool CXmlDocument::FindElement(const char* name) {
  if ((m_nOptions & kXmlWriteFile) || m_elements.Capacity() == 0) return false;
  const int32_t found = FindInLevel(m_iPosParent, m_iPos, name);
  if (!found) return false;
  m_iPos = found;
  m_iPosParent = Elem(found).iElemParent;
  m_iPosChild = 0;
  ClearNode();
  return true;
}

bool CXmlDocument::FindChildElement(const char* name) {
  if (m_nOptions & (kXmlReadFile | kXmlWriteFile)) return false;
  if (!m_iPos) FindElement(nullptr);
  if (!m_iPos) return false;
  const int32_t found = FindInLevel(m_iPos, m_iPosChild, name);
  if (!found) return false;
  m_iPosChild = found;
  m_iPos = Elem(found).iElemParent;
  m_iPosParent = Elem(m_iPos).iElemParent;
  ClearNode();
  return true;
}

bool CXmlDocument::EnterElement() {
  if (!m_iPos || m_nNodeType != 1) return false;
  m_iPosParent = m_iPos;
  m_iPos = m_iPosChild;
  m_iPosChild = 0;
  ClearNode();
  return true;
}

bool CXmlDocument::LeaveElement() {
  if (!m_iPosParent) return false;
  m_iPosChild = m_iPos;
  m_iPos = m_iPosParent;
  m_iPosParent = Elem(m_iPos).iElemParent;
  m_nNodeOffset = m_nNodeLength = 0;
  m_nNodeType = 1;
  return true;
}

std::string CXmlDocument::GetTagName(int32_t index) const {
  if (!ValidIndex(index)) return {};
  TokenScanner s(m_strDoc.c_str(), Elem(index).nStart + 1, m_nOptions);
  if (!s.NextToken()) return {};
  return std::string(s.Token());
}

std::string CXmlDocument::GetElementText(int32_t index) const {
  if (!ValidIndex(index)) return {};
  const ElementRecord& e = Elem(index);
  if (e.StartTagLen() >= e.nLength || e.iElemChild) return {};
  const int32_t start = e.nStart + e.StartTagLen();
  const int32_t end = e.nStart + e.nLength - e.EndTagLen();
  if (end <= start) return {};
  const char* doc = m_strDoc.c_str();
  // The usual text: no markup, no reference, nothing to trim; one search tells.
  if (!(m_nOptions & (kXmlTrimSpace | kXmlCollapseSpace)) && FindEither(doc + start, doc + end, '<', '&') == doc + end)
    return std::string(doc + start, static_cast<size_t>(end - start));
  if (!std::memchr(doc + start, '<', static_cast<size_t>(end - start)))
    return UnescapeText(m_nOptions, doc + start, end - start);
  std::string out;
  TokenScanner s(doc, start, m_nOptions);
  s.nEnd = static_cast<int32_t>(m_strDoc.size());
  NodeRecord node;
  while (s.nNext < end) {
    const int kind = ReadNode(s, node);
    if (kind == kNodeEnd) break;
    const int32_t nodeEnd = std::min(node.nStart + node.nLength, end);
    const int32_t len = nodeEnd - node.nStart;
    if (kind == kNodeText || kind == kNodeWhitespace) {
      out += UnescapeText(m_nOptions, doc + node.nStart, len);
    } else if (kind == kNodeCdata && len >= 12) {
      out.append(doc + node.nStart + 9, static_cast<size_t>(len - 12));
    }
  }
  return out;
}
