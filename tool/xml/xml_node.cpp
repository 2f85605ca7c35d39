/*
 * Reads one markup node per call and records its kind, start, length and flags. ReadNode first
 * tries ReadCommonNode, a quick reader for the usual shapes; when that returns kNotFast, a state
 * machine reads the same node again from its first byte. Both paths finish by moving s.nNext to
 * the node's end, so the next call carries on there, and both leave a tag's name as the inclusive
 * range s.nL to s.nR. Only the state machine can refill a file window, and it must then move its
 * saved positions to fit the new buffer. Both rely on a NUL after the text to stop their scans.
 */
#include "xml/xml_node.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "xml/byte_search.h"
#include "xml/xml_document.h"
#include "xml/xml_file.h"

namespace xml {
namespace {

// kLt to kLtBangBracket choose the kind of node from its first characters. kDelimiter then looks
// for the closing characters, and kDoctype is the level to which each declaration inside a
// document type returns.
enum class State { kStart, kWhite, kLt, kLtBang, kLtBangDash, kLtBangBracket, kDoctype, kDelimiter };

// The open range from 'a' upwards also takes in all bytes above 0x7F, so a name may start with a
// non-ASCII character without a look at the lead byte table.
bool StartsTagName(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 'a';
}

bool IsQuote(unsigned char c) { return c == '"' || c == '\''; }

bool IsTextStop(unsigned char c) { return c == 0 || c == '<' || c == '>'; }

// The doctype flag outranks the kind: a comment left open inside a document type is reported as
// document_type. A text that ends right after '<' or "<!" has no kind yet and gets "tag".
const char* UnterminatedType(int kind, bool doctype) {
  if (doctype || kind == kNodeDoctype) return "document_type";
  switch (kind) {
    case kNodeStartTag: return "start_tag";
    case kNodeEndTag: return "end_tag";
    case kNodeCdata: return "cdata_section";
    case kNodePi: return "processing_instruction";
    case kNodeComment: return "comment";
    default: return "tag";
  }
}

// Must stay different from all NodeKind values, the lowest of which is -2, because ReadCommonNode
// returns either one through the same int.
constexpr int kNotFast = -3;

// The first byte in [p, end) that ends a tag name (NUL, white space, '/', '>'), or end.
const char* FindNameEnd(const char* p, const char* end);

// Bytes that end a tag name (NUL, white space, '/', '>') and white-space bytes, by table.
struct ByteClasses {
  bool endsName[256] = {};
  // Wider than endsName: '=', quotes and '<' also stop an attribute name, so SkipAttributes can
  // tell a missing name or a missing '=' from the byte it stops at.
  bool endsAttributeName[256] = {};
  bool space[256] = {};
  constexpr ByteClasses() {
    for (const unsigned char c : {'\0', ' ', '\t', '\n', '\r', '/', '>'}) endsName[c] = true;
    for (const unsigned char c : {'\0', ' ', '\t', '\n', '\r', '/', '>', '<', '=', '"', '\''}) endsAttributeName[c] = true;
    for (const unsigned char c : {' ', '\t', '\n', '\r'}) space[c] = true;
  }
};
constexpr ByteClasses kBytes;

const char* FindNameEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  // A block is loaded only while 16 bytes remain, so the load does not read past end; the byte
  // loop below takes the rest.
  for (; end - p >= 16; p += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto is = [&v](char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_or_si128(is(' '), is('>')), _mm_or_si128(is('/'), is('\0'))),
                                     _mm_or_si128(_mm_or_si128(is('\r'), is('\n')), is('\t')));
    // Bit k of the mask stands for byte k of the block, so the lowest set bit is the first hit.
    // For "item id=..." the space sets bit 4 and the result is p + 4.
    if (const int bits = _mm_movemask_epi8(hit)) return p + __builtin_ctz(static_cast<unsigned>(bits));
  }
#endif
  while (p < end && !kBytes.endsName[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

// Attributes of the usual form, name="value" or name='value' apart by white space, from the
// white space after a tag name. Returns the tag's closing '>' or the '/' of its "/>", or null
// for anything else (a value without quotes, a name without a value, the end of the text), which
// the general reader then takes from the start of the tag.
const char* SkipAttributes(const char* p, const char* end) {
  for (;;) {
    while (p < end && kBytes.space[static_cast<unsigned char>(*p)]) ++p;
    if (p >= end) return nullptr;
    if (*p == '>') return p;
    // A '/' is accepted only directly before '>'. Elsewhere it needs the general reader's rules.
    if (*p == '/') return end - p >= 2 && p[1] == '>' ? p : nullptr;
    const char* name = p;
    while (p < end && !kBytes.endsAttributeName[static_cast<unsigned char>(*p)]) ++p;
    if (p == name) return nullptr;
    while (p < end && kBytes.space[static_cast<unsigned char>(*p)]) ++p;
    if (p >= end || *p != '=') return nullptr;
    ++p;
    while (p < end && kBytes.space[static_cast<unsigned char>(*p)]) ++p;
    if (p >= end || (*p != '"' && *p != '\'')) return nullptr;
    const char quote = *p;
    // Only the same quote closes the value, so the '>' in t="x>y" is passed over. NUL is the
    // second stop, so the search does not run across one into later bytes.
    p = FindEither(p + 1, end, quote, '\0');
    if (p >= end || *p != quote) return nullptr;
    ++p;
  }
}

// The nodes that make up nearly every reply, read without the general state machine: white
// space, text, start tags without attributes, end tags and (without lead bytes) comments.
// Anything else, and anything that reaches the end of the text, is left to the general reader.
int ReadCommonNode(TokenScanner& s, NodeRecord& node) {
  const char* const p = s.szDoc;
  const int32_t start = s.nNext;
  // Bulk searches need a known length, and bytes that are whole characters. With double-byte
  // characters a second byte could look like markup, so those texts are walked with CharLen.
  const bool bulk = !s.bDbcs && s.nEnd >= 0;
  // With a negative nEnd this is just p and must not be used as a bound; the uses below are all
  // reached only when bulk is set.
  const char* const end = p + (s.nEnd >= 0 ? s.nEnd : 0);
  const bool* const lead = s.pLead;
  auto step = [&](int32_t i) { return s.bDbcs ? CharLen(lead, p, i) : 1; };
  // stop is one past the node. s.nNext changes nowhere else in this function, so a return of
  // kNotFast leaves the general reader at the same starting point.
  auto finish = [&](int32_t stop, int kind) {
    node.nNodeType = kind;
    node.nLength = stop - start;
    s.nNext = stop;
    return kind;
  };
  // Up to the first '<', '>' or NUL at a character boundary.
  auto textStop = [&](int32_t i) {
    if (bulk) return static_cast<int32_t>(FindEither(p + i, end, '<', '>') - p);
    while (!IsTextStop(static_cast<unsigned char>(p[i]))) i += step(i);
    return i;
  };
  auto tagName = [&](int32_t i) {
    if (bulk) return static_cast<int32_t>(FindNameEnd(p + i, end) - p);
    if (!s.bDbcs) {
      while (!kBytes.endsName[static_cast<unsigned char>(p[i])]) ++i;
      return i;
    }
    while (!kBytes.endsName[static_cast<unsigned char>(p[i])]) i += step(i);
    return i;
  };
  const auto c = static_cast<unsigned char>(p[start]);
  // A NUL may be the end of the text or just the end of a file window; only the general reader can
  // tell the two apart and refill.
  if (c == 0) return kNotFast;
  if (c != '<') {
    int32_t i = start;
    while (kBytes.space[static_cast<unsigned char>(p[i])]) ++i;
    // White space is a node of its own only when '<' follows it. Otherwise it becomes the start of
    // the text node, which is why start is left where it was.
    if (p[i] == '<') return finish(i, kNodeWhitespace);
    if (p[i] == 0) return kNotFast;
    i = textStop(i);
    if (p[i] == 0) return kNotFast;
    // A '>' belongs to the text it ends, while a '<' is left for the next node: " a>b" gives a
    // text of length 3, "ab<c" one of length 2.
    return finish(p[i] == '<' ? i : i + 1, kNodeText);
  }
  const auto c1 = static_cast<unsigned char>(p[start + 1]);
  if (StartsTagName(c1)) {
    int32_t i = tagName(start + 1);
    // Both bounds are inclusive: in "<abc>" read from 0, i is 4, nL is 1 and nR is 3.
    s.nL = start + 1;
    s.nR = i - 1;
    if (p[i] == '>') return finish(i + 1, kNodeStartTag);
    // Reading p[i + 1] stays within the text, since p[i] is '/' and at worst the closing NUL
    // follows.
    if (p[i] == '/' && p[i + 1] == '>') {
      node.nNodeFlags |= kNodeEmptyElement;
      return finish(i + 2, kNodeStartTag);
    }
    // SkipAttributes needs a valid end, so attributes are read here only in bulk mode. A '/'
    // without '>' or the end of the text also goes to the general reader.
    if (!bulk || !kBytes.space[static_cast<unsigned char>(p[i])]) return kNotFast;
    const char* const close = SkipAttributes(p + i, end);
    if (!close) return kNotFast;
    // close is at '>' or at the '/' of "/>", hence one or two more characters to the end. In <a
    // b="1"/> it is at 8 and the node's length is 10.
    i = static_cast<int32_t>(close - p);
    if (*close == '>') return finish(i + 1, kNodeStartTag);
    node.nNodeFlags |= kNodeEmptyElement;
    return finish(i + 2, kNodeStartTag);
  }
  if (c1 == '/') {
    int32_t i = tagName(start + 2);
    s.nL = start + 2;
    // Anything after the name is skipped up to '>' but kept out of the token: "</a >" has nL and
    // nR both 2 and length 5. For "</>" nR is 1, one below nL, which marks an empty name.
    s.nR = i - 1;
    if (p[i] == '>') {
      // the usual end tag: nothing between its name and '>'
    } else if (bulk) {
      const void* gt = std::memchr(p + i, '>', static_cast<size_t>(end - (p + i)));
      if (!gt) return kNotFast;
      i = static_cast<int32_t>(static_cast<const char*>(gt) - p);
    } else {
      while (p[i] && p[i] != '>') i += step(i);
      if (!p[i]) return kNotFast;
    }
    return finish(i + 1, kNodeEndTag);
  }
  if (bulk && c1 == '!' && p[start + 2] == '-' && p[start + 3] == '-') {
    // The search starts right behind "<!--", so q[-1] and q[-2] stay inside the node. They may be
    // the opening dashes themselves: "<!-->" is a whole comment here, as it is in the state
    // machine.
    for (const char* q = p + start + 4; q < end; ++q) {
      q = static_cast<const char*>(std::memchr(q, '>', static_cast<size_t>(end - q)));
      if (!q) break;
      if (q[-1] == '-' && q[-2] == '-') return finish(static_cast<int32_t>(q - p) + 1, kNodeComment);
    }
  }
  return kNotFast;
}

}  // namespace

int ReadNode(TokenScanner& s, NodeRecord& node) {
  node.nStart = s.nNext;
  node.nLength = 0;
  node.nNodeFlags = 0;
  node.strMeta.clear();
  if (const int kind = ReadCommonNode(s, node); kind != kNotFast) return kind;
  node.nNodeFlags = 0;
  const char* p = s.szDoc;
  const bool* const lead = s.pLead;
  const bool dbcs = s.bDbcs;
  // p is captured by reference because a refill gives the buffer a new address; a copy would go on
  // reading the old one.
  auto charLen = [&p, lead, dbcs](int32_t i) { return dbcs ? CharLen(lead, p, i) : 1; };
  int32_t n = s.nNext;
  node.nStart = n;
  node.nLength = 0;
  node.nNodeFlags = 0;
  node.strMeta.clear();
  // Stays kNodeError until the characters after '<' decide the kind, so a text that ends before
  // that is reported as an error.
  int kind = kNodeError;
  State state = State::kStart;
  const char* delim = nullptr;
  int delimLen = 0;
  // Zero or more while a name is being read, -1 otherwise; the tests below rely on that sign.
  int32_t nameStart = -1;
  // These restart when the tag's name ends and serve the "/>" test, while prev1 and prev2 run
  // through the node and serve the longer delimiters.
  unsigned char last1 = 0, last2 = 0;  // last two characters of a start tag
  unsigned char prev1 = 0, prev2 = 0;  // last two characters of the node
  // afterEq means that a value is expected; one of the other three is set while inside a value,
  // and the matching quote or white space clears it.
  bool inSingle = false, inDouble = false, afterEq = false, inUnquoted = false;
  bool inDoctype = false;
  unsigned char docQuote = 0;

  auto finish = [&](int32_t end, int k) {
    node.nNodeType = k;
    node.nLength = end - node.nStart;
    s.nNext = end;
    return k;
  };
  // Records the error, then turns the node into an error node that runs through the next '>' or up
  // to the next '<': "<1>" gives one of length 3. Callers set reexamine because the offending
  // character may itself be that '>' or '<'. inDoctype is cleared so that the '>' ends the node
  // instead of returning to kDoctype.
  auto syntax = [&](const char* name) {
    CXmlDocument::AppendResult(node.strMeta, name, nullptr, 0, node.nStart, -1);
    kind = kNodeError;
    delim = ">";
    delimLen = 1;
    state = State::kDelimiter;
    inDoctype = false;
    docQuote = 0;
  };

  for (;;) {
    if (nameStart >= 0) {
      // The rest of a tag name.
      for (auto d = static_cast<unsigned char>(p[n]); d && !IsXmlSpace(d) && d != '/' && d != '>';
           d = static_cast<unsigned char>(p[n])) {
        // The previous characters must be kept even inside a name: in "<?a?>" the loop passes over
        // the '?', and without prev1 the '>' would not be seen to close the instruction.
        prev2 = prev1;
        prev1 = d;
        n += charLen(n);
      }
    } else if (state == State::kDelimiter && !inDoctype) {
      if (kind == kNodeText || kind == kNodeError || kind == kNodeEndTag) {
        // Character data or the rest of an end tag: nothing before the next '<', '>' or the end
        // can change the node (a '<' ends only text and error nodes, below).
        while (!IsTextStop(static_cast<unsigned char>(p[n]))) n += charLen(n);
      } else if (delimLen > 1) {
        // Comment, CDATA section, processing instruction: only a '>' can close them.
        while (p[n] && p[n] != '>') {
          prev2 = prev1;
          prev1 = static_cast<unsigned char>(p[n]);
          n += charLen(n);
        }
      }
    } else if (state == State::kWhite) {
      while (IsXmlSpace(static_cast<unsigned char>(p[n]))) ++n;
    }
    const auto c = static_cast<unsigned char>(p[n]);
    if (c == 0) {
      // A NUL at any other position is taken as the end of the text, even in read-file mode.
      if (s.pFile && static_cast<size_t>(n) == s.pFile->pstrBuffer->size()) {
        // Read-file mode: the window ends here, not the text. The node being read must stay.
        XmlFileBuffer& f = *s.pFile;
        // Lowering the start to this node makes the refill keep the bytes already read, which the
        // node's length and token still refer to.
        if (f.nReadBufferStart > node.nStart) f.nReadBufferStart = node.nStart;
        // The front may be dropped even when the file turns out to hold nothing more.
        const bool more = RefillBuffer(f);
        // Positions count from the front of the buffer, so all must drop by the number of bytes
        // removed. With 100 removed, a node start of 100 becomes 0 and n goes from 140 to 40.
        const int32_t shift = f.nReadBufferRemoved;
        p = s.szDoc = f.pstrBuffer->c_str();
        s.nEnd = static_cast<int32_t>(f.pstrBuffer->size());
        n -= shift;
        node.nStart -= shift;
        // The shift must not touch the -1 that means no name is being read.
        if (nameStart >= 0) nameStart -= shift;
        s.nL -= shift;
        s.nR -= shift;
        // All state is kept, so reading goes on at the same character, now with more text behind
        // it.
        if (more) continue;
      }
      if (n == node.nStart) {
        node.nStart = 0;
        node.nNodeType = kNodeEnd;
        return kNodeEnd;
      }
      // White space and text need no closing mark, so the end of the text completes them. Other
      // open nodes become errors, and one that already holds a syntax record gets this one as
      // well.
      if (state == State::kWhite || kind == kNodeText) return finish(n, kind == kNodeText ? kNodeText : kNodeWhitespace);
      CXmlDocument::AppendResult(node.strMeta, "unterminated_tag_syntax", UnterminatedType(kind, inDoctype), kResType,
                                 node.nStart, -1);
      return finish(n, kNodeError);
    }
    const int len = charLen(n);
    // The character that ends the name is not used up here; it goes on to the switch, where '>'
    // closes the tag and '/' may start "/>".
    if (nameStart >= 0) {
      if (IsXmlSpace(c) || c == '/' || c == '>') {
        s.nL = nameStart;
        s.nR = n - 1;
        nameStart = -1;
        last1 = last2 = 0;
      } else {
        prev2 = prev1;
        prev1 = c;
        n += len;
        continue;
      }
    }
    // When set, the same character is looked at again in the new state, without moving n or
    // entering it in the previous characters.
    bool reexamine = false;
    switch (state) {
      case State::kStart:
        if (c == '<') {
          state = State::kLt;
        } else if (IsXmlSpace(c)) {
          kind = kNodeWhitespace;
          state = State::kWhite;
        } else {
          kind = kNodeText;
          delim = "<";
          delimLen = 1;
          state = State::kDelimiter;
          reexamine = true;  // a text may be a lone '>'
        }
        break;
      case State::kWhite:
        if (c == '<') return finish(n, kNodeWhitespace);
        if (!IsXmlSpace(c)) {
          kind = kNodeText;
          delim = "<";
          delimLen = 1;
          state = State::kDelimiter;
          reexamine = true;
        }
        break;
      case State::kLt:
        if (StartsTagName(c)) {
          kind = kNodeStartTag;
          delim = ">";
          delimLen = 1;
          nameStart = n;
          state = State::kDelimiter;
          inSingle = inDouble = afterEq = inUnquoted = false;
        } else if (c == '/') {
          kind = kNodeEndTag;
          delim = ">";
          delimLen = 1;
          nameStart = n + 1;
          state = State::kDelimiter;
        } else if (c == '?') {
          kind = kNodePi;
          delim = "?>";
          delimLen = 2;
          nameStart = n + 1;
          state = State::kDelimiter;
        } else if (c == '!') {
          state = State::kLtBang;
        } else {
          syntax("first_tag_syntax");
          reexamine = true;
        }
        break;
      case State::kLtBang:
        // Tested before inDoctype because a comment may stand both on its own and inside a
        // document type.
        if (c == '-') {
          state = State::kLtBangDash;
        } else if (!inDoctype) {
          if (c == '[') {
            state = State::kLtBangBracket;
          } else if (c == 'D') {
            state = State::kDoctype;
            inDoctype = true;
            kind = kNodeDoctype;
          } else {
            syntax("exclamation_tag_syntax");
            reexamine = true;
          }
        } else if (c == 'A' || c == 'E' || c == 'N') {
          kind = kNodeDoctype;
          delim = ">";
          delimLen = 1;
          state = State::kDelimiter;
        } else {
          syntax("doctype_tag_syntax");
          reexamine = true;
        }
        break;
      case State::kLtBangDash:
        if (c == '-') {
          kind = kNodeComment;
          delim = "-->";
          delimLen = 3;
          state = State::kDelimiter;
        } else {
          syntax("comment_tag_syntax");
          reexamine = true;
        }
        break;
      case State::kLtBangBracket:
        if (c == 'C') {
          kind = kNodeCdata;
          delim = "]]>";
          delimLen = 3;
          state = State::kDelimiter;
        } else {
          syntax("cdata_section_syntax");
          reexamine = true;
        }
        break;
      // Brackets are not counted. In <!DOCTYPE a [<!ENTITY b "c">]> the first '>' is used up by
      // the inner declaration, which returns here, so the next '>' outside quotes ends the node.
      case State::kDoctype:
        if (docQuote) {
          if (c == docQuote) docQuote = 0;
        } else if (IsQuote(c)) {
          docQuote = c;
        } else if (c == '<') {
          state = State::kLt;
        } else if (c == '>') {
          return finish(n + 1, kNodeDoctype);
        }
        break;
      case State::kDelimiter:
        if (c == '>' && !inSingle && !inDouble && !docQuote) {
          bool found;
          if (delimLen == 1) {
            found = true;
            // A '/' before '>' marks an empty element unless it ends an unquoted value: <a b="c"/>
            // gets the flag, while in <a b=c/> the '/' belongs to the value and it does not.
            if (kind == kNodeStartTag && last1 == '/' &&
                (last2 == 0 || !inUnquoted || IsXmlSpace(last2) || IsQuote(last2)))
              node.nNodeFlags |= kNodeEmptyElement;
          } else {
            // The '>' is already matched, so only the characters before it are compared: one for
            // "?>", two for "-->" and "]]>". Otherwise the '>' is content and reading goes on.
            found = prev1 == static_cast<unsigned char>(delim[delimLen - 2]) &&
                    (delimLen < 3 || prev2 == static_cast<unsigned char>(delim[delimLen - 3]));
          }
          inUnquoted = false;
          if (found) {
            if (!inDoctype) return finish(n + 1, kind);
            // A declaration or comment of the internal subset: the document type goes on.
            kind = kNodeDoctype;
            delim = nullptr;
            delimLen = 0;
            state = State::kDoctype;
          }
        } else if (c == '<' && (kind == kNodeText || kind == kNodeError)) {
          return finish(n, kind);
        } else if (kind == kNodeStartTag) {
          // The order matters: inside a value only its own end counts, so '=' or the other quote
          // is content there. A quote opens a value only after '=', and afterEq outlasts white
          // space so that b = "x" works.
          if (inSingle) {
            if (c == '\'') inSingle = false;
          } else if (inDouble) {
            if (c == '"') inDouble = false;
          } else if (inUnquoted) {
            if (IsXmlSpace(c)) inUnquoted = false;
          } else if (afterEq) {
            if (c == '"') inDouble = true;
            else if (c == '\'') inSingle = true;
            else if (!IsXmlSpace(c)) inUnquoted = true;
            if (!IsXmlSpace(c)) afterEq = false;
          } else if (c == '=') {
            afterEq = true;
          }
        } else if (kind == kNodeDoctype) {
          if (docQuote) {
            if (c == docQuote) docQuote = 0;
          } else if (IsQuote(c)) {
            docQuote = c;
          }
        }
        break;
    }
    if (reexamine) continue;
    if (kind == kNodeStartTag) {
      last2 = last1;
      last1 = c;
    }
    prev2 = prev1;
    prev1 = c;
    n += len;
  }
}

}  // namespace xml
