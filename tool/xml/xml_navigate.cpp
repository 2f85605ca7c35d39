// Moving the three positions over the element index and reading names and texts.
#include <algorithm>
#include <cstring>

#include "xml/xml_document.h"
#include "xml/xml_node.h"

using namespace xml;

void CXmlDocument::ResetPosition() {
  m_iPosParent = m_iPos = m_iPosChild = 0;
  m_nNodeType = m_nNodeOffset = m_nNodeLength = 0;
}

int32_t CXmlDocument::FindInLevel(int32_t parent, int32_t after, const char* path) const {
  const bool* lead = AnsiLeadBytes();
  const PathRecord rec = ParsePath(path, lead);
  if (rec.nKind == -1 || rec.nKind == 2 || rec.nKind == 3) return 0;
  int32_t cand = after ? Elem(after).iElemNext : Elem(parent).iElemChild;
  if (rec.nKind == 0) return cand;
  const bool ignoreCase = (m_nOptions & kXmlIgnoreCase) != 0;
  const char* doc = m_strDoc.c_str();
  const auto fold = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; };
  const char* name = rec.szFirstName;
  const auto nameLen = static_cast<size_t>(rec.nFirstNameLength);
  // A tag name that matches begins with the path's first name, so a candidate whose text does
  // not is passed over without reading its name.
  const auto cannotMatch = [&](const char* tag) {
    if (IsXmlSpace(static_cast<unsigned char>(*tag))) return false;
    if (!ignoreCase) {
      // Byte by byte in place: most candidates differ in their first bytes, and the name holds
      // no NUL, so the text's end stops the loop too.
      for (size_t i = 0; i < nameLen; ++i)
        if (tag[i] != name[i]) return true;
      return false;
    }
    for (size_t i = 0; i < nameLen; ++i)
      if (fold(static_cast<unsigned char>(tag[i])) != fold(static_cast<unsigned char>(name[i]))) return true;
    return false;
  };
  // Without lead bytes or case folding, a tag that begins with a name free of name-ending bytes
  // matches exactly when a name-ending byte follows, so the scanner is needed only after space.
  const bool direct = !ignoreCase && lead == LeadBytes(0) &&
                      std::find_if(name, name + nameLen, [](char c) { return EndsName(static_cast<unsigned char>(c)); }) ==
                          name + nameLen;
  for (; cand; cand = Elem(cand).iElemNext) {
    const int32_t at = Elem(cand).nStart + 1;
    if (cannotMatch(doc + at)) continue;
    if (direct && !IsXmlSpace(static_cast<unsigned char>(doc[at]))) {
      if (EndsName(static_cast<unsigned char>(doc[at + nameLen]))) return cand;
      continue;
    }
    TokenScanner s(doc, at, m_nOptions);
    if (!s.NextToken()) continue;
    const int32_t len = s.TokenLength();
    if (CompareNames(s.szDoc + s.nL, rec.szFirstName, len, ignoreCase) == 0 &&
        IsPathEnd(static_cast<unsigned char>(rec.szFirstName[len])))
      return cand;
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
