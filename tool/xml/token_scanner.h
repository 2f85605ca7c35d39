// Reading names and tokens over a NUL-terminated narrow text in the ANSI code page.
#pragma once

#include <cstdint>
#include <string_view>

namespace xml {

struct XmlFileBuffer;

constexpr uint32_t kTokenQuoted = 0x8000;

inline bool IsXmlSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A byte that ends a tag or attribute name.
inline bool EndsName(unsigned char c) {
  switch (c) {
    case 0: case '!': case '"': case '\'': case '/': case ';': case '<': case '=': case '>': case '?': case '\\':
      return true;
    default:
      return IsXmlSpace(c);
  }
}

// 256 flags, true for each lead byte of the code page; all false for a page without them.
// The tables are built once and never change, so scanners take them per text cheaply.
const bool* LeadBytes(unsigned cp);
// The table of the ANSI code page in force now.
const bool* AnsiLeadBytes();

// Two bytes for a lead byte whose partner is not NUL, else one.
inline int CharLen(const bool* lead, const char* s, int32_t i) {
  return (lead[static_cast<unsigned char>(s[i])] && s[i + 1] != 0) ? 2 : 1;
}

struct TokenScanner {
  TokenScanner(const char* text, int32_t next, uint32_t options);

  int32_t nL = 0;   // token start
  int32_t nR = -1;  // token end, inclusive; nL - 1 for an empty token
  int32_t nNext = 0;
  const char* szDoc;
  uint32_t nTokenFlags;
  int32_t nPreSpaceStart = 0;
  int32_t nPreSpaceLength = 0;
  const bool* pLead;  // lead bytes of the ANSI code page
  bool bDbcs;         // the page has lead bytes at all
  XmlFileBuffer* pFile = nullptr;  // read-file mode: refills the text at its end
  int32_t nEnd = -1;  // length of the text when known: runs are then searched in bulk

  int CharLen(int32_t i) const { return bDbcs ? xml::CharLen(pLead, szDoc, i) : 1; }
  bool SkipWhitespace();
  bool NextToken();
  int32_t TokenLength() const { return nR - nL + 1; }
  std::string_view Token() const { return {szDoc + nL, static_cast<size_t>(TokenLength())}; }
  bool IsQuoted() const { return (nTokenFlags & kTokenQuoted) != 0; }
};

// Difference of the first unequal bytes; ASCII letters fold while no equal byte above 0x7F was met.
int CompareNames(const char* a, const char* b, int32_t length, bool ignoreCase);

struct PathRecord {
  int nKind = 0;  // -1 invalid, 0 empty, 1 relative, 2 "/", 3 "//"
  const char* szFirstName = nullptr;
  int32_t nFirstNameLength = 0;
};
PathRecord ParsePath(const char* path, const bool* lead);
inline bool IsPathEnd(unsigned char c) { return c == 0 || c == ' ' || c == '/' || c == '=' || c == '[' || c == ']'; }

}  // namespace xml
