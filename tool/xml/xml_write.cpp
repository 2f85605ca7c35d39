// Changing the document text in place: new elements and attributes, with the index shifted.
#include <climits>
#include <cstdio>
#include <cstring>

#include "xml/token_scanner.h"
#include "xml/xml_document.h"
#include "xml/xml_file.h"

using namespace xml;

namespace {

// Grows the text ahead of a change so that a run of additions does not reallocate each time.
void ReplaceText(std::string& doc, int32_t at, int32_t replaced, const std::string& ins) {
  // The range at to at + replaced must lie inside doc. A needed size of 1000 beyond the capacity
  // reserves 1628.
  const size_t need = doc.size() - replaced + ins.size();
  if (need > doc.capacity()) doc.reserve(need + need / 2 + 128);
  doc.replace(static_cast<size_t>(at), static_cast<size_t>(replaced), ins);
}

bool FitsText(size_t docSize, size_t replaced, size_t inserted) {
  // Offsets into the text are int32_t, so it may not grow past INT32_MAX. replaced must not exceed
  // docSize, or the unsigned subtraction wraps.
  return docSize - replaced + inserted <= static_cast<size_t>(INT32_MAX);
}

}  // namespace

// Siblings form a list that ends with iElemNext = 0, while the first child's iElemPrev points to
// the last one, so appending needs no walk. kElemFirstChild marks where that backward link wraps.
// An after of 0 inserts the element in front.
void CXmlDocument::LinkElement(int32_t parent, int32_t after, int32_t elem) {
  ElementRecord& e = Elem(elem);
  ElementRecord& p = Elem(parent);
  e.iElemParent = parent;
  if (after) {
    ElementRecord& a = Elem(after);
    e.nFlags &= ~kElemFirstChild;
    e.iElemNext = a.iElemNext;
    if (e.iElemNext)
      Elem(e.iElemNext).iElemPrev = elem;
    else
      Elem(p.iElemChild).iElemPrev = elem;
    a.iElemNext = elem;
    e.iElemPrev = after;
  } else {
    e.nFlags |= kElemFirstChild;
    if (p.iElemChild) {
      ElementRecord& old = Elem(p.iElemChild);
      e.iElemNext = p.iElemChild;
      // The new first child takes over the link to the last sibling before the old one is pointed
      // back at it. If the old child was alone, that link was to itself and is right for the new
      // one too.
      e.iElemPrev = old.iElemPrev;
      old.iElemPrev = elem;
      old.nFlags &= ~kElemFirstChild;
    } else {
      e.iElemNext = 0;
      e.iElemPrev = elem;
    }
    p.iElemChild = elem;
  }
  e.SetLevel(parent ? p.Level() + 1 : 0);
}

// Write-file mode keeps only the newest element: the one before it is finished and recycled.
void CXmlDocument::LinkWritten(int32_t finished, int32_t elem, const char* name) {
  if (finished) {
    ElementRecord& f = Elem(finished);
    // Free records are chained through iElemNext with m_iPosDeleted as the head; AddElement takes
    // its next record from there.
    f.iElemNext = m_iPosDeleted;
    f.nFlags = kElemFree;
    m_iPosDeleted = finished;
  }
  ElementRecord& e = Elem(elem);
  e.nFlags |= kElemFirstChild;
  e.iElemParent = 0;
  e.iElemPrev = elem;
  e.iElemNext = 0;
  Elem(0).iElemChild = elem;
  Elem(0).nLength = static_cast<int32_t>(m_strDoc.size());
  m_pFileBuf->tagStack.Enter(name);
}

// Walks the tree without recursion: down to a child, then to the next sibling, else up through the
// parents. Reaching root on the way up ends the walk, so root's own siblings are not moved.
void CXmlDocument::ShiftSubtree(int32_t root, int32_t diff) {
  Elem(root).nStart += diff;
  int32_t e = Elem(root).iElemChild;
  while (e) {
    Elem(e).nStart += diff;
    if (Elem(e).iElemChild) {
      e = Elem(e).iElemChild;
      continue;
    }
    while (e && !Elem(e).iElemNext) {
      e = Elem(e).iElemParent;
      if (e == root) e = 0;
    }
    if (e) e = Elem(e).iElemNext;
  }
}

// Call this after LinkElement, since it follows the new links. Later siblings at each level move
// by diff, while the ancestors keep their start and grow, up to and including record 0.
void CXmlDocument::ShiftOffsets(int32_t elem, int32_t diff) {
  if (!diff) return;
  for (int32_t e = elem; e;) {
    for (int32_t s = Elem(e).iElemNext; s; s = Elem(s).iElemNext) ShiftSubtree(s, diff);
    e = Elem(e).iElemParent;
    Elem(e).nLength += diff;
  }
}

bool CXmlDocument::AddElement(const char* name, const char* text, uint32_t flags) {
  if (m_nOptions & kXmlReadFile) return false;
  if ((flags & kAddChild) && (!m_iPos || (m_nOptions & kXmlWriteFile))) return false;
  const bool hasText = text && *text;
  if ((flags & kAddNoEndTag) && hasText) return false;
  const bool writeFile = (m_nOptions & kXmlWriteFile) && m_pFileBuf;
  if (!name || !*name) return false;
  const size_t nameLen = std::strlen(name);

  const int32_t parent = (flags & kAddChild) ? m_iPos : m_iPosParent;
  const int32_t ref = (flags & kAddChild) ? m_iPosChild : m_iPos;
  const ElementRecord& par = Elem(parent);
  // True when the start tag is the whole parent, as in "<a/>" or a tag without an end tag; the
  // parent must then be opened and given an end tag.
  const bool parentNoContent = !ref && parent && par.StartTagLen() == par.nLength;
  if (parent && par.Level() >= kMaxLevel) return false;

  std::string markup = "<";
  markup += name;
  int32_t startLen, endLen;
  if (!hasText) {
    markup += (flags & kAddNoEndTag) ? ">" : (flags & kAddSpaceBeforeSlash) ? " />" : "/>";
    // Clamping before the cast keeps a huge size from turning negative and passing the limit check
    // below.
    startLen = static_cast<int32_t>(std::min(markup.size(), size_t(INT32_MAX)));
    endLen = 0;
  } else {
    markup += '>';
    markup += (flags & kAddCdata) ? WrapCdata(text) : EscapeText(text, flags);
    markup += "</";
    markup += name;
    markup += '>';
    // The brackets and slash add to the name: "ab" gives a start tag of 4 and an end tag of 5.
    startLen = static_cast<int32_t>(std::min(nameLen + 2, size_t(INT32_MAX)));
    endLen = static_cast<int32_t>(std::min(nameLen + 3, size_t(INT32_MAX)));
  }
  // Tags the packed lengths cannot hold are refused, never stored truncated.
  if (startLen > kMaxStartTagLength || endLen > kMaxEndTagLength) return false;
  if (parentNoContent && GetTagName(parent).size() + 3 > size_t(kMaxEndTagLength)) return false;

  const char* doc = m_strDoc.c_str();
  const bool replace = (flags & kAddReplaceContent) && !parentNoContent;
  const int32_t contentLen = par.nLength - par.StartTagLen() - par.EndTagLen();
  int32_t point;
  if (replace) {
    point = par.nStart + par.StartTagLen();
  } else if (ref) {
    point = (flags & kAddBefore) ? Elem(ref).nStart : Elem(ref).nStart + Elem(ref).nLength;
  } else if (parentNoContent) {
    point = par.nStart + par.StartTagLen() - 1;
  } else if (writeFile && m_nNodeLength > 0) {
    // The text written so far ends with the current node; the element goes after it.
    point = (flags & kAddBefore) ? m_nNodeOffset : m_nNodeOffset + m_nNodeLength;
  } else if (flags & kAddBefore) {
    point = par.nStart + par.StartTagLen();
  } else {
    point = par.nStart + par.nLength - par.EndTagLen();
  }
  // Moves past white space only if markup or the end follows, so existing line breaks stay before
  // the new element and the space in front of a text is not cut from it.
  if (!(flags & (kAddNoLineBreaks | kAddReplaceContent)) && !parentNoContent) {
    int32_t q = point;
    while (IsXmlSpace(static_cast<unsigned char>(doc[q]))) ++q;
    if (doc[q] == '<' || doc[q] == 0) point = q;
  }

  // The sibling to link behind, with 0 for the first place. Without a reference element the last
  // child is found through the first child's iElemPrev.
  int32_t after;
  if (replace)
    after = 0;  // the replaced content's elements are unlinked with it
  else if (!ref)
    after = ((flags & kAddBefore) || !par.iElemChild) ? 0 : Elem(par.iElemChild).iElemPrev;
  else if (flags & kAddBefore)
    after = Elem(ref).Has(kElemFirstChild) ? 0 : Elem(ref).iElemPrev;
  else
    after = ref;

  if (!(flags & kAddNoLineBreaks)) markup += "\r\n";
  std::string ins;
  int32_t replaced = 0;
  int32_t newStart = point;
  bool openedEmptyTag = false;
  if (parentNoContent) {
    // Adding "<b/>" to "<a/>" without line breaks replaces the '/' at offset 2 with "><b/></a".
    // The old '>' now closes the end tag, giving "<a><b/></a>" with the child at offset 3.
    openedEmptyTag = !par.Has(kElemNoEndTag) && par.StartTagLen() >= 2 && doc[point - 1] == '/';
    if (openedEmptyTag) {
      --point;
      replaced = 1;
    }
    ins = (flags & kAddNoLineBreaks) ? ">" : ">\r\n";
    newStart = point + static_cast<int32_t>(ins.size());
    ins += markup;
    ins += "</";
    ins += GetTagName(parent);
  } else {
    if (parent && contentLen == 0 && !(flags & kAddNoLineBreaks)) {
      ins = "\r\n";
      newStart += 2;
    }
    ins += markup;
    if (replace) replaced = contentLen;
  }
  if (!FitsText(m_strDoc.size(), replaced, ins.size())) return false;

  if (writeFile) {
    // What lies before the change is finished: it goes to the file rather than grow the text.
    const size_t need = m_strDoc.size() - replaced + ins.size();
    // A parent about to be opened must stay in the buffer, because its tag is changed and its name
    // read again below.
    const int32_t flushAt = parentNoContent ? par.nStart : point;
    if (flushAt > 0 && need > static_cast<size_t>(m_pFileBuf->nBlockSizeBasis) && need > m_strDoc.capacity()) {
      const bool flushed = xml::FlushBuffer(flushAt, *m_pFileBuf, m_strDoc);
      m_strResult = m_pFileBuf->strIOResult;
      if (!flushed) return false;
      // The offsets still in use are brought in line with a text that has lost its first flushAt
      // bytes.
      point -= flushAt;
      newStart -= flushAt;
      if (parentNoContent) Elem(parent).nStart = 0;
      if (ref) Elem(ref).nStart -= flushAt;
    }
  }

  int32_t idx;
  if (writeFile && m_iPosDeleted) {
    idx = m_iPosDeleted;
    m_iPosDeleted = Elem(idx).iElemNext;
  } else {
    GrowIfFull();
    idx = m_iElemCount++;
  }
  ReplaceText(m_strDoc, point, replaced, ins);

  // The parent is fetched again, not used through par, which was taken before GrowIfFull ran.
  ElementRecord& par2 = Elem(parent);
  if (parentNoContent) {
    if (openedEmptyTag) par2.SetStartTagLen(par2.StartTagLen() - 1);
    par2.nFlags &= ~kElemNoEndTag;
    par2.SetEndTagLen(static_cast<int32_t>(GetTagName(parent).size()) + 3);
  }
  // Clearing the child link first makes LinkElement treat the parent as empty.
  if (replace) par2.iElemChild = 0;
  ElementRecord& e = Elem(idx);
  // A recycled record still carries old links and flags, so it is reset before being filled.
  e = ElementRecord{};
  e.nStart = newStart;
  // The line break added to markup lies outside the element, so its two bytes are not counted.
  e.nLength = static_cast<int32_t>(markup.size()) - ((flags & kAddNoLineBreaks) ? 0 : 2);
  e.SetStartTagLen(startLen);
  e.SetEndTagLen(endLen);
  e.nFlags = (flags & kAddNoEndTag) ? kElemNoEndTag : 0;
  e.iElemChild = 0;
  if (writeFile) {
    LinkWritten(parent ? parent : after, idx, name);
    m_iPosParent = 0;
    m_iPos = idx;
    m_iPosChild = 0;
    ClearNode();
    return true;
  }
  LinkElement(parent, after, idx);
  ShiftOffsets(idx, static_cast<int32_t>(ins.size()) - replaced);

  // A new child becomes the child position and its parent stays current; otherwise the new element
  // becomes current, so repeated calls append one after another.
  if (flags & kAddChild) {
    m_iPos = parent;
    m_iPosChild = idx;
  } else {
    m_iPosParent = parent;
    m_iPos = idx;
    m_iPosChild = 0;
  }
  ClearNode();
  return true;
}
