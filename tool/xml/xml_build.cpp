// Building the element tree from the document text and recording what is wrong with it.
#include <climits>
#include <cstring>
#include <vector>

#include "xml/open_tags.h"
#include "xml/xml_document.h"
#include "xml/xml_node.h"

using namespace xml;

CXmlDocument::CXmlDocument(const char* text) { ParseText(text); }

bool CXmlDocument::ParseText(const char* text) {
  if (m_nOptions & (kXmlReadFile | kXmlWriteFile)) return false;
  if (text) {
    const size_t len = std::strlen(text);
    // Offsets are signed 32-bit: a longer text cannot be indexed.
    if (len > static_cast<size_t>(INT32_MAX)) return false;
    m_strDoc.assign(text, len);
  } else {
    m_strDoc.clear();
    m_elements.Release();
  }
  m_strResult.clear();
  return ParseDocument();
}

bool CXmlDocument::IsWellFormed() const {
  if (m_nOptions & kXmlWriteFile) return true;
  if (m_elements.Capacity() == 0) return false;
  const ElementRecord& root = Elem(0);
  if (m_nOptions & kXmlReadFile) return !root.Has(kElemNotWellFormed);
  return !root.Has(kElemNotWellFormed) && root.iElemChild && !Elem(root.iElemChild).iElemNext;
}

bool CXmlDocument::ParseDocument() {
  m_iPosParent = m_iPos = m_iPosChild = 0;
  m_nNodeType = m_nNodeOffset = m_nNodeLength = 0;
  m_iElemCount = 1;
  const int32_t need = static_cast<int32_t>(m_strDoc.size() / 64) + 8;
  if (m_elements.Capacity() < need) m_elements.Grow(need);
  m_iPosDeleted = 0;
  Elem(0) = ElementRecord{};
  if (!m_strDoc.empty()) {
    TokenScanner scanner(m_strDoc.c_str(), 0, m_nOptions);
    scanner.nEnd = static_cast<int32_t>(m_strDoc.size());
    const int32_t first = BuildTree(scanner);
    Elem(0).nLength = static_cast<int32_t>(m_strDoc.size());
    if (!first) {
      AppendResult(m_strResult, "no_root_element", nullptr, 0, -1, -1);
    } else {
      Elem(0).iElemChild = first;
      if (Elem(first).iElemNext) AppendResult(m_strResult, "root_has_sibling", nullptr, 0, -1, -1);
    }
  }
  m_iPosParent = m_iPos = m_iPosChild = 0;
  m_nNodeType = m_nNodeOffset = m_nNodeLength = 0;
  return IsWellFormed();
}

void CXmlDocument::GrowIfFull() {
  if (m_iElemCount == m_elements.Capacity()) m_elements.Grow(m_iElemCount + m_iElemCount / 2);
}

int32_t CXmlDocument::BuildTree(TokenScanner& scanner) {
  COpenTags tags((m_nOptions & kXmlIgnoreCase) != 0);
  int32_t parent = 0;
  int32_t first = 0;
  const int32_t base = Elem(0).Level();
  const int32_t textLength = static_cast<int32_t>(m_strDoc.size());
  NodeRecord node;
  std::vector<int32_t> chain;
  auto markError = [&] {
    Elem(0).nFlags |= kElemNotWellFormed;
    Elem(parent).nFlags |= kElemHasError;
  };
  // Every open tag above the first `keep` was never closed. Their elements lose their content,
  // and what they held follows them under the element that stays open (or the document level).
  auto unendAbove = [&](int32_t keep, int32_t offset2) {
    chain.clear();
    while (tags.Size() > keep) {
      const OpenTag& t = tags.Back();
      if (t.elem) {
        UnendElement(t.elem, t.name, offset2);
        chain.push_back(t.elem);
      }
      tags.Pop();
    }
    if (chain.empty()) return;
    const int32_t target = Elem(chain.back()).iElemParent;
    bool error = false;
    for (const int32_t e : chain) {
      error = error || Elem(e).Has(kElemHasError);
      Elem(e).nFlags &= ~kElemHasError;
    }
    if (error) Elem(target).nFlags |= kElemHasError;
    // Outermost first: each moves its children once, straight to their final parent.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) MoveChildrenAfter(*it, target);
    parent = target;
  };
  // Text and white space add nothing to the tree, so without lead bytes the scan jumps straight
  // to the next '<'; a run that reaches the end of the text is left to the node reader.
  const char* const text = scanner.szDoc;
  const bool skipText = !scanner.bDbcs && scanner.nEnd >= 0 && !scanner.pFile;
  for (;;) {
    if (skipText && text[scanner.nNext] != '<' && scanner.nNext < scanner.nEnd) {
      const void* lt = std::memchr(text + scanner.nNext, '<', static_cast<size_t>(scanner.nEnd - scanner.nNext));
      if (lt) scanner.nNext = static_cast<int32_t>(static_cast<const char*>(lt) - text);
    }
    // Nearly every end tag is "</name>" of the innermost open tag: it closes that tag as the node
    // reader and the name search would, without either.
    if (skipText && text[scanner.nNext] == '<' && text[scanner.nNext + 1] == '/' && !tags.Empty()) {
      const int32_t at = scanner.nNext;
      const std::string_view name = tags.Back().name;
      const auto length = static_cast<int32_t>(name.size()) + 3;
      if (length <= kMaxEndTagLength && at + length <= scanner.nEnd && text[at + length - 1] == '>' &&
          std::memcmp(text + at + 2, name.data(), name.size()) == 0) {
        if (tags.Back().elem) {
          ElementRecord& e = Elem(parent);
          e.nLength = at + length - e.nStart;
          e.SetEndTagLen(length);
          parent = e.iElemParent;
        }
        tags.Pop();
        scanner.nNext = at + length;
        continue;
      }
    }
    const int kind = ReadNode(scanner, node);
    if (kind == kNodeEnd) break;
    if (kind == kNodeStartTag) {
      const int32_t level = base + tags.Size();
      // Past the packed widths of the record: refused rather than stored truncated.
      if (node.nLength > kMaxStartTagLength) {
        markError();
        AppendResult(m_strResult, "tag_too_long", "start_tag", kResType, node.nStart, -1);
        continue;
      }
      if (level > kMaxLevel) {
        markError();
        AppendResult(m_strResult, "nesting_too_deep", std::string(scanner.Token()).c_str(), 0, node.nStart, -1);
        // Held open without a record, so that its end tag closes it and not an outer element.
        if (!(node.nNodeFlags & kNodeEmptyElement)) tags.Push(scanner.Token(), 0);
        continue;
      }
      GrowIfFull();
      const int32_t idx = m_iElemCount++;
      if (!first) first = idx;
      ElementRecord& e = Elem(idx);
      ElementRecord& p = Elem(parent);
      e.iElemParent = parent;
      e.iElemNext = 0;
      if (!p.iElemChild) {
        p.iElemChild = idx;
        e.iElemPrev = idx;
        e.nFlags = kElemFirstChild;
      } else {
        ElementRecord& firstChild = Elem(p.iElemChild);
        const int32_t lastChild = firstChild.iElemPrev;
        Elem(lastChild).iElemNext = idx;
        e.iElemPrev = lastChild;
        firstChild.iElemPrev = idx;
        e.nFlags = 0;
      }
      e.SetLevel(level);
      e.iElemChild = 0;
      e.nStart = node.nStart;
      e.nTagLengths = 0;
      e.SetStartTagLen(node.nLength);
      if (node.nNodeFlags & kNodeEmptyElement) {
        e.nLength = node.nLength;
      } else {
        tags.Push(scanner.Token(), idx);
        parent = idx;
      }
    } else if (kind == kNodeEndTag) {
      if (node.nLength > kMaxEndTagLength) {
        markError();
        AppendResult(m_strResult, "tag_too_long", "end_tag", kResType, node.nStart, -1);
        continue;
      }
      const std::string_view name = scanner.Token();
      const int32_t matched = tags.Find(name);
      if (matched < 0) {
        markError();
        const std::string tag(name);
        AppendResult(m_strResult, "lone_end_tag", tag.c_str(), 0, node.nStart, -1);
        continue;
      }
      unendAbove(matched + 1, node.nStart + 1);
      if (tags.Back().elem) {
        ElementRecord& e = Elem(parent);
        e.nLength = node.nStart + node.nLength - e.nStart;
        e.SetEndTagLen(node.nLength);
        parent = e.iElemParent;
      }
      tags.Pop();
    } else if (kind == kNodeError) {
      markError();
      // The records of one error node, kept within the same bound as single records.
      if (m_strResult.size() < 1000) m_strResult += node.strMeta;
    }
  }
  unendAbove(0, textLength);
  return first;
}

void CXmlDocument::UnendElement(int32_t elem, std::string_view name, int32_t offset2) {
  ElementRecord& e = Elem(elem);
  Elem(0).nFlags |= kElemNotWellFormed;
  e.SetEndTagLen(0);
  e.nFlags |= kElemNoEndTag;
  e.nLength = e.StartTagLen();
  const std::string tag(name);
  AppendResult(m_strResult, "unended_start_tag", tag.c_str(), 0, e.nStart, offset2);
}

// `elem` is the last child of `target`; its children follow it there, in their order.
void CXmlDocument::MoveChildrenAfter(int32_t elem, int32_t target) {
  ElementRecord& e = Elem(elem);
  const int32_t child = e.iElemChild;
  if (!child) return;
  const int32_t last = Elem(child).iElemPrev;
  for (int32_t c = child; c; c = Elem(c).iElemNext) Elem(c).iElemParent = target;
  e.iElemNext = child;
  Elem(child).iElemPrev = elem;
  Elem(child).nFlags &= ~kElemFirstChild;
  Elem(Elem(target).iElemChild).iElemPrev = last;
  e.iElemChild = 0;
}

void CXmlDocument::AppendResult(std::string& result, const char* name, const char* value, uint32_t flags,
                                int32_t number, int32_t number2) {
  if (result.size() >= 1000) return;
  CXmlDocument doc(result.c_str());
  if (flags & kResUpdate) {
    doc.FindElement(name);
  } else {
    doc.AddElement(name, nullptr, kAddNoLineBreaks);
  }
  if (value) {
    const char* attr = (flags & kResType) ? "type" : (flags & kResEncoding) ? "encoding" : (flags & kResMsg) ? "msg" : "tagname";
    doc.SetAttribute(doc.m_iPos, attr, value);
  }
  if (flags & (kResN | kResCount | kResLength)) {
    doc.SetAttribute((flags & kResN) ? "n" : (flags & kResCount) ? "count" : "length", number);
  } else if (number != -1) {
    doc.SetAttribute("offset", number);
  }
  if (number2 != -1) doc.SetAttribute("offset2", number2);
  result = std::move(doc.m_strDoc);
}
