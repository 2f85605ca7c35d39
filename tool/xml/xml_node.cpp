#include "xml/xml_node.h"

#include "xml/xml_document.h"
#include "xml/xml_file.h"

namespace xml {
namespace {

enum class State { kStart, kWhite, kLt, kLtBang, kLtBangDash, kLtBangBracket, kDoctype, kDelimiter };

bool StartsTagName(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 'a';
}

bool IsQuote(unsigned char c) { return c == '"' || c == '\''; }

bool IsTextStop(unsigned char c) { return c == 0 || c == '<' || c == '>'; }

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

}  // namespace

int ReadNode(TokenScanner& s, NodeRecord& node) {
  const char* p = s.szDoc;
  const bool* const lead = s.pLead;
  const bool dbcs = s.bDbcs;
  auto charLen = [&p, lead, dbcs](int32_t i) { return dbcs ? CharLen(lead, p, i) : 1; };
  int32_t n = s.nNext;
  node.nStart = n;
  node.nLength = 0;
  node.nNodeFlags = 0;
  node.strMeta.clear();
  int kind = kNodeError;
  State state = State::kStart;
  const char* delim = nullptr;
  int delimLen = 0;
  int32_t nameStart = -1;
  unsigned char last1 = 0, last2 = 0;  // last two characters of a start tag
  unsigned char prev1 = 0, prev2 = 0;  // last two characters of the node
  bool inSingle = false, inDouble = false, afterEq = false, inUnquoted = false;
  bool inDoctype = false;
  unsigned char docQuote = 0;

  auto finish = [&](int32_t end, int k) {
    node.nNodeType = k;
    node.nLength = end - node.nStart;
    s.nNext = end;
    return k;
  };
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
      if (s.pFile && static_cast<size_t>(n) == s.pFile->pstrBuffer->size()) {
        // Read-file mode: the window ends here, not the text. The node being read must stay.
        XmlFileBuffer& f = *s.pFile;
        if (f.nReadBufferStart > node.nStart) f.nReadBufferStart = node.nStart;
        // The front may be dropped even when the file turns out to hold nothing more.
        const bool more = RefillBuffer(f);
        const int32_t shift = f.nReadBufferRemoved;
        p = s.szDoc = f.pstrBuffer->c_str();
        n -= shift;
        node.nStart -= shift;
        if (nameStart >= 0) nameStart -= shift;
        s.nL -= shift;
        s.nR -= shift;
        if (more) continue;
      }
      if (n == node.nStart) {
        node.nStart = 0;
        node.nNodeType = kNodeEnd;
        return kNodeEnd;
      }
      if (state == State::kWhite || kind == kNodeText) return finish(n, kind == kNodeText ? kNodeText : kNodeWhitespace);
      CXmlDocument::AppendResult(node.strMeta, "unterminated_tag_syntax", UnterminatedType(kind, inDoctype), kResType,
                                 node.nStart, -1);
      return finish(n, kNodeError);
    }
    const int len = charLen(n);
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
            if (kind == kNodeStartTag && last1 == '/' &&
                (last2 == 0 || !inUnquoted || IsXmlSpace(last2) || IsQuote(last2)))
              node.nNodeFlags |= kNodeEmptyElement;
          } else {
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
