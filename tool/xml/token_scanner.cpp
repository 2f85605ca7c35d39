/*
 * Splits text into tokens, compares names and parses element paths. The scanner and the path
 * reader step over double-byte characters whole, so a second byte that looks like a delimiter does
 * not end a name. LeadBytes picks a table by code page, and CharLen turns its flags into a step of
 * one or two bytes. Pages without lead bytes share one table, whose address tells both readers
 * that single steps are enough.
 */
#include "xml/token_scanner.h"

#include <array>

#include "text/codepage.h"

namespace xml {

namespace {
using LeadTable = std::array<bool, 256>;

LeadTable MakeLeadTable(unsigned cp) {
  LeadTable t{};
  for (int b = 0; b < 256; ++b) t[b] = text::IsLeadByte(cp, static_cast<unsigned char>(b));
  return t;
}
}  // namespace

// Pages without lead bytes, the usual case, share a table that needs no start-up.
constexpr LeadTable kNoLeadBytes{};

const bool* LeadBytes(unsigned cp) {
  // The double-byte pages the code-page module knows; every other page has no lead bytes.
  struct Tables {
    LeadTable cp932 = MakeLeadTable(932), cp936 = MakeLeadTable(936), cp949 = MakeLeadTable(949),
                      cp950 = MakeLeadTable(950), cp54936 = MakeLeadTable(54936);
  };
  // Returning here keeps the five tables unbuilt until a double-byte page is first asked for.
  if (cp != 932 && cp != 936 && cp != 949 && cp != 950 && cp != 54936) return kNoLeadBytes.data();
  static const Tables kTables;
  switch (cp) {
    case 932: return kTables.cp932.data();
    case 936: return kTables.cp936.data();
    case 949: return kTables.cp949.data();
    case 950: return kTables.cp950.data();
    case 54936: return kTables.cp54936.data();
    default: return kNoLeadBytes.data();
  }
}

const bool* AnsiLeadBytes() { return LeadBytes(text::AnsiCodePage()); }

TokenScanner::TokenScanner(const char* text, int32_t next, uint32_t options)
    : nL(next), nR(next - 1), nNext(next), szDoc(text), nTokenFlags(options & ~kTokenQuoted), pLead(AnsiLeadBytes()),
      bDbcs(pLead != LeadBytes(0)) {}

bool TokenScanner::SkipWhitespace() {
  while (IsXmlSpace(static_cast<unsigned char>(szDoc[nNext]))) ++nNext;
  nL = nNext;
  nR = nNext - 1;
  return szDoc[nNext] != 0;
}

bool TokenScanner::NextToken() {
  nTokenFlags &= ~kTokenQuoted;
  if (!SkipWhitespace()) return false;
  int32_t n = nNext;
  while (!EndsName(static_cast<unsigned char>(szDoc[n]))) n += CharLen(n);
  // A delimiter in first place would give an empty token and no progress, so it becomes a token
  // itself: a=b yields a, = and b.
  if (n == nNext) n += CharLen(n);
  nL = nNext;
  nR = n - 1;
  nNext = n;
  return true;
}

// A shorter, NUL-terminated b is safe as long as a has no NUL within length: the bytes differ at
// b's end and the loop returns there.
int CompareNames(const char* a, const char* b, int32_t length, bool ignoreCase) {
  bool fold = ignoreCase;
  for (int32_t i = 0; i < length; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    if (ca == cb) {
      // The next byte may be the second half of a double-byte character, where 0x41 and 0x61 are
      // not two cases of one letter.
      if (ca > 0x7F) fold = false;
      continue;
    }
    if (fold) {
      const int fa = (ca >= 'a' && ca <= 'z') ? ca - 32 : ca;
      const int fb = (cb >= 'a' && cb <= 'z') ? cb - 32 : cb;
      if (fa == fb) continue;
      return fa - fb;
    }
    return int(ca) - int(cb);
  }
  return 0;
}

namespace {

struct PathReader {
  const char* p;
  const bool* lead;
  int Step() const { return CharLen(lead, p, 0); }
  // A name: a non-empty run up to a path delimiter.
  bool Name() {
    const char* start = p;
    if (lead == kNoLeadBytes.data()) {
      while (!IsPathEnd(static_cast<unsigned char>(*p))) ++p;
    } else {
      while (!IsPathEnd(static_cast<unsigned char>(*p))) p += Step();
    }
    return p != start;
  }
  // Accepts forms such as [12], [name], [@name] and [@name=value], and leaves p behind the ']'. A
  // value may itself contain ']' only when it is quoted.
  bool Predicate() {
    ++p;  // '['
    if (*p >= '1' && *p <= '9') {
      while (*p >= '0' && *p <= '9') ++p;
    } else if (*p == '@') {
      ++p;
      if (!Name()) return false;
      if (*p == '=') {
        ++p;
        if (*p == '\'' || *p == '"') {
          const char q = *p++;
          while (*p && *p != q) p += Step();
          // The loop stopped at NUL instead of the closing quote.
          if (*p != q) return false;
          ++p;
        } else {
          while (*p && *p != ']') p += Step();
        }
      }
    } else if (!Name()) {
      return false;
    }
    if (*p != ']') return false;
    ++p;
    return true;
  }
};

}  // namespace

// For /a/b[2]/@id the kind is 2 and the first name is a, with length 1. A null or empty path gives
// kind 0, and a syntax error gives a record with kind -1 and no name. szFirstName points into the
// path, so the path must outlive the record.
PathRecord ParsePath(const char* path, const bool* lead) {
  PathRecord rec;
  if (!path || !*path) return rec;
  PathReader r{path, lead};
  rec.nKind = 1;
  if (r.p[0] == '/') {
    rec.nKind = r.p[1] == '/' ? 3 : 2;
    r.p += rec.nKind == 3 ? 2 : 1;
  }
  rec.szFirstName = r.p;
  int steps = 0;
  for (;;) {
    const char* name = r.p;
    if (!r.Name()) return PathRecord{-1};
    if (steps++ == 0) rec.nFirstNameLength = static_cast<int32_t>(r.p - name);
    if (*r.p == '[' && !r.Predicate()) return PathRecord{-1};
    if (*r.p == 0) break;
    if (*r.p != '/') return PathRecord{-1};
    ++r.p;
    if (*r.p == '@') {
      ++r.p;
      if (!r.Name() || *r.p != 0) return PathRecord{-1};
      break;
    }
  }
  // Only element names are counted as steps, so //a/@id passes while //a/b is refused.
  if (rec.nKind == 3 && steps != 1) return PathRecord{-1};
  return rec;
}

}  // namespace xml
