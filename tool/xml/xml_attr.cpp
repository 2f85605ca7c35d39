// Finding and setting attributes inside a start tag.
#include <climits>
#include <string>

#include "xml/token_scanner.h"
#include "xml/xml_document.h"
#include "xml/xml_file.h"

using namespace xml;

namespace {
// prefix"value"
std::string Quoted(std::string_view prefix, const std::string& value) {
  std::string out;
  out.reserve(prefix.size() + value.size() + 2);
  out.append(prefix).append(1, '"').append(value).append(1, '"');
  return out;
}

bool EndsAttrToken(unsigned char c) {
  return c == 0 || IsXmlSpace(c) || c == '/' || c == '=' || c == '>' || c == '?';
}
}  // namespace

// Walks the tag from s.nNext, taking the first bare token as the tag name. A match is held until
// its value is reached, so on success s stands on the value without its quotes: id in <a id="7">
// yields 7. An attribute without a value yields its own name, and a null name stops at the first
// attribute name. If the closing mark comes first, s.nNext is left where a new attribute fits.
bool CXmlDocument::FindAttribute(TokenScanner& s, const char* name) {
  const char* p = s.szDoc;
  const bool ignoreCase = (s.nTokenFlags & kXmlIgnoreCase) != 0;
  int nAttrib = -1;  // the tag name comes first
  bool found = false, armed = false;
  int32_t foundL = 0, foundR = -1;
  int32_t prevEnd = s.nNext;
  auto valueIsName = [&] {
    s.nL = foundL;
    s.nR = foundR;
    s.nTokenFlags &= ~kTokenQuoted;
  };
  for (;;) {
    s.nTokenFlags &= ~kTokenQuoted;
    const int32_t wsStart = s.nNext;
    if (!s.SkipWhitespace()) {
      if (found && !armed) valueIsName();
      return found;
    }
    const int32_t n = s.nNext;
    const auto c = static_cast<unsigned char>(p[n]);
    int32_t end = n;
    if (c == '"' || c == '\'') {
      end = n + 1;
      while (p[end] && static_cast<unsigned char>(p[end]) != c) end += s.CharLen(end);
      s.nL = n + 1;
      s.nR = end - 1;
      s.nTokenFlags |= kTokenQuoted;
      s.nNext = p[end] ? end + 1 : end;
    } else if (armed) {
      while (p[end] && !IsXmlSpace(static_cast<unsigned char>(p[end])) && p[end] != '>') end += s.CharLen(end);
      // An unquoted value runs to white space or '>', so a/b?c=1 stays whole although '/', '?' and
      // '=' end a name.
      s.nL = n;
      s.nR = end - 1;
      s.nNext = end;
    } else {
      while (!EndsAttrToken(static_cast<unsigned char>(p[end]))) end += s.CharLen(end);
      if (end == n) end += s.CharLen(n);
      s.nL = n;
      s.nR = end - 1;
      s.nNext = end;
    }
    const bool quoted = s.IsQuoted();
    const bool single = !quoted && !armed && s.TokenLength() == 1;
    if (single && c == '=') {
      armed = true;
      prevEnd = s.nNext;
      continue;
    }
    if (armed || quoted) {
      if (found) return true;
      armed = false;
      prevEnd = s.nNext;
      continue;
    }
    if (single && (c == '>' || c == '/' || c == '?')) {
      // Goes back to the end of the last name or value, so an insertion lands before the white
      // space and closing mark: at 2 in <a />.
      s.nNext = prevEnd;
      if (found) valueIsName();
      return found;
    }
    ++nAttrib;
    if (found) {
      valueIsName();
      return true;
    }
    if (nAttrib > 0) {
      if (!name) return true;
      const int32_t len = s.TokenLength();
      // The name may be part of a path and end at a delimiter: "id]" matches id, but "idx" does
      // not.
      if (CompareNames(p + s.nL, name, len, ignoreCase) == 0 && IsPathEnd(static_cast<unsigned char>(name[len]))) {
        found = true;
        foundL = s.nL;
        foundR = s.nR;
        s.nPreSpaceStart = wsStart;
        s.nPreSpaceLength = n - wsStart;
      }
    }
    prevEnd = s.nNext;
  }
}

// Works out a single replacement (at, replaced, ins) relative to the start tag, checks the size
// limits, and only then edits the text and adjusts lengths and offsets.
bool CXmlDocument::SetAttribute(int32_t index, const char* name, const char* value) {
  if (m_nOptions & kXmlReadFile) return false;
  if (!ValidIndex(index) || m_nNodeType != 1 || !name || !*name) return false;
  const std::string v = EscapeText(value ? value : "", kAddEscapeQuotes);
  const ElementRecord& e = Elem(index);
  // The scan runs over a copy of the start tag so that it cannot leave the tag.
  const std::string tag = m_strDoc.substr(static_cast<size_t>(e.nStart), static_cast<size_t>(e.StartTagLen()));
  const auto tagLen = static_cast<int32_t>(tag.size());
  TokenScanner s(tag.c_str(), 1, m_nOptions);
  std::string ins;
  int32_t at, replaced = 0;
  if (FindAttribute(s, name)) {
    if (s.IsQuoted()) {
      const int32_t close = s.nR + 1;
      if (close >= tagLen || tag[close] != tag[s.nL - 1]) return false;  // unterminated quote
      at = s.nL - 1;
      replaced = close + 1 - at;
      ins = Quoted("", v);
    } else {
      // Looks back over white space for '=' to tell an unquoted value from a bare name: in <a b =
      // c> the c is replaced, in <a b> the value is added after b.
      int32_t q = s.nL - 1;
      while (q > 0 && IsXmlSpace(static_cast<unsigned char>(tag[q]))) --q;
      if (q > 0 && tag[q] == '=') {
        at = s.nL;
        replaced = s.TokenLength();
        ins = Quoted("", v);
      } else {
        // An attribute written as a bare name gets its value after the name.
        at = s.nR + 1;
        ins = Quoted("=", v);
      }
    }
  } else {
    at = s.nNext;
    if (at >= tagLen) {
      // The scan ran to the end of the tag, so the insertion point is moved back over '>', then
      // '/' or '?', then white space, but never before the '<'.
      at = tagLen;
      if (at > 1 && tag[at - 1] == '>') --at;
      if (at > 1 && (tag[at - 1] == '/' || tag[at - 1] == '?')) --at;
      while (at > 1 && IsXmlSpace(static_cast<unsigned char>(tag[at - 1]))) --at;
    }
    ins = Quoted(std::string(" ").append(name).append("="), v);
  }
  // Negative when the tag shrinks: "10" replaced by "7" gives 3 - 4 = -1. The 64-bit sum keeps the
  // limit checks below from overflowing.
  const int64_t diff = static_cast<int64_t>(ins.size()) - replaced;
  if (e.StartTagLen() + diff > kMaxStartTagLength || static_cast<int64_t>(m_strDoc.size()) + diff > INT32_MAX)
    return false;
  if ((m_nOptions & kXmlWriteFile) && m_pFileBuf && e.nStart > 0) {
    // Everything before the element is finished: it goes to the file rather than grow the text.
    const size_t need = static_cast<size_t>(static_cast<int64_t>(m_strDoc.size()) + diff);
    if (need > static_cast<size_t>(m_pFileBuf->nBlockSizeBasis) && need > m_strDoc.capacity()) {
      const int32_t flushAt = e.nStart;
      const bool flushed = FlushBuffer(flushAt, *m_pFileBuf, m_strDoc);
      m_strResult = m_pFileBuf->strIOResult;
      if (!flushed) return false;
      // The flushed text is gone from the front, so the element now starts the document text; at
      // still holds because it counts from the tag.
      Elem(index).nStart = 0;
    }
  }
  m_strDoc.replace(static_cast<size_t>(Elem(index).nStart + at), static_cast<size_t>(replaced), ins);
  const auto d = static_cast<int32_t>(diff);
  ElementRecord& el = Elem(index);
  el.SetStartTagLen(el.StartTagLen() + d);
  el.nLength += d;
  // Descendants start behind the edited tag, so their offsets move by the same amount. Index 0 is
  // the document record and therefore ends the sibling chain.
  for (int32_t c = el.iElemChild; c; c = Elem(c).iElemNext) ShiftSubtree(c, d);
  ShiftOffsets(index, d);
  return true;
}

bool CXmlDocument::SetAttribute(const char* name, int value) {
  return SetAttribute(m_iPos, name, std::to_string(value).c_str());
}
