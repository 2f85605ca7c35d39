// Entity escaping and unescaping, and CDATA wrapping, of narrow ANSI texts.
#include <cstring>
#include <string>

#include "text/codepage.h"
#include "xml/token_scanner.h"
#include "xml/xml_document.h"
#include "xml/xml_entities.h"

namespace {

bool IsSpaceChar(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A lead byte counts for two only if a second byte exists within n and is not NUL. A character cut
// off at the end is thus copied as one byte, and no step goes past the text.
struct AnsiStepper {
  const bool* lead = xml::AnsiLeadBytes();
  size_t Len(const char* s, size_t i, size_t n) const {
    return (lead[static_cast<unsigned char>(s[i])] && i + 1 < n && s[i + 1] != 0) ? 2 : 1;
  }
};

bool StartsReferenceName(unsigned char c) {
  return c == '#' || c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c > 0x7F;
}
// Unlike the first character, later ones may be digits, '-' or '.', but not '#'. That covers
// "&#65;" and "&#x41;" as well as names.
bool InReferenceName(unsigned char c) {
  return c == '-' || c == '.' || (c >= '0' && c <= '9') || c == ':' || c == '_' || (c >= 'A' && c <= 'Z') ||
         (c >= 'a' && c <= 'z') || c > 0x7F;
}

// Length of the reference starting at text[i] ('&' through ';'), 0 when none starts there.
size_t ReferenceLength(const char* s, size_t i, size_t n, const AnsiStepper& step) {
  // Only the form is checked, not whether the name is known. For "&lt;" j stops at 3 on the ';'
  // and the result is 4; for "&lt" or "& b" it is 0.
  size_t j = i + 1;
  if (j >= n || !StartsReferenceName(static_cast<unsigned char>(s[j]))) return 0;
  j += step.Len(s, j, n);
  while (j < n && InReferenceName(static_cast<unsigned char>(s[j]))) j += step.Len(s, j, n);
  return (j < n && s[j] == ';') ? j + 1 - i : 0;
}

// The ANSI bytes of a code point; empty when the code page cannot hold it.
std::string CodePointToAnsi(int32_t code) {
  // Zero, negative values, surrogates and values beyond Unicode's range give an empty string,
  // which UnescapeText takes as a sign to leave the reference as it is.
  if (code <= 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {};
  const unsigned cp = text::AnsiCodePage();
  if (cp == text::kCpUtf8) {
    // Four bytes are the longest UTF-8 form of a code point; the string is then cut to the count
    // actually written.
    std::string out(4, '\0');
    int32_t count = 0;
    CXmlDocument::EncodeUtf8Char(code, out.data(), count);
    out.resize(static_cast<size_t>(count));
    return out;
  }
  std::string units;
  // Low byte first, to match the UTF-16LE source given to Convert.
  auto put = [&](uint32_t u) {
    units += static_cast<char>(u & 0xFF);
    units += static_cast<char>(u >> 8);
  };
  if (code < 0x10000) {
    put(static_cast<uint32_t>(code));
  } else {
    // Builds a surrogate pair: 0x1F600 gives 0xD83D and 0xDE00. The low half needs no subtraction,
    // because 0x10000 leaves the lower ten bits unchanged.
    put(0xD800 + (((code - 0x10000) >> 10) & 0x3FF));
    put(0xDC00 + (code & 0x3FF));
  }
  auto r = text::Convert(units, text::kCpUtf16Le, cp);
  if (!r || r->empty() || r->size() > 5) return {};
  return *r;
}

int HexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Null gives an empty string. With kAddKeepReferences "a&lt;b&c" becomes "a&lt;b&amp;c"; without
// it the first '&' is escaped too, giving "a&amp;lt;b&amp;c".
std::string CXmlDocument::EscapeText(const char* text, uint32_t flags) {
  if (!text) return {};
  const size_t n = std::strlen(text);
  const bool attr = (flags & kAddEscapeQuotes) != 0;
  const bool keep = (flags & kAddKeepReferences) != 0;
  const AnsiStepper step;
  std::string out;
  out.reserve(n + n / 10 + 7);
  for (size_t i = 0; i < n;) {
    const char c = text[i];
    // Cases that wrote a replacement go on with the outer loop; a break leads to the plain copy
    // below, as for quotes when kAddEscapeQuotes is not set.
    switch (c) {
      case '<': out += "&lt;"; ++i; continue;
      case '>': out += "&gt;"; ++i; continue;
      case '&': {
        const size_t ref = keep ? ReferenceLength(text, i, n, step) : 0;
        if (ref) {
          out.append(text + i, ref);
          i += ref;
        } else {
          out += "&amp;";
          ++i;
        }
        continue;
      }
      case '"':
        if (attr) { out += "&quot;"; ++i; continue; }
        break;
      case '\'':
        if (attr) { out += "&apos;"; ++i; continue; }
        break;
      default:
        break;
    }
    // Copies a double-byte character whole, so its second byte is not tested on its own as a
    // character to escape.
    const size_t len = step.Len(text, i, n);
    out.append(text + i, len);
    i += len;
  }
  return out;
}

// A negative length means that the text runs to its NUL. Collapsing implies trimming: "  a  b "
// gives "a  b" with kXmlTrimSpace alone and "a b" with kXmlCollapseSpace.
std::string CXmlDocument::UnescapeText(uint32_t options, const char* text, int32_t length) {
  if (!text) return {};
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  const bool trim = (options & (kXmlTrimSpace | kXmlCollapseSpace)) != 0;
  // No reference, nothing to trim: the text as it stands ('&' is never the second byte of a
  // double-byte character).
  if (!trim && !std::memchr(text, '&', n)) return std::string(text, n);
  const bool collapse = (options & kXmlCollapseSpace) != 0;
  const AnsiStepper step;
  std::string out;
  out.reserve(n);
  std::string pending;  // white space held back until something follows it
  // All content must pass through here when trimming, since this is what releases held white
  // space. What is still pending at the end is dropped, and that trims the tail.
  auto emit = [&](const char* p, size_t len) {
    if (!pending.empty()) {
      if (collapse) out += ' ';
      else out += pending;
      pending.clear();
    }
    out.append(p, len);
  };
  const bool dbcs = step.lead != xml::LeadBytes(0);
  for (size_t i = 0; i < n;) {
    if (!trim) {
      // Text between references is copied as one run.
      size_t j = i;
      if (!dbcs) {
        const void* amp = std::memchr(text + i, '&', n - i);
        j = amp ? static_cast<size_t>(static_cast<const char*>(amp) - text) : n;
      } else {
        while (j < n && text[j] != '&') j += step.Len(text, j, n);
      }
      // After this copy text[i] is '&' or the text is done, so without trimming only the reference
      // branch below is reached.
      out.append(text + i, j - i);
      i = j;
      if (i >= n) break;
    }
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '&') {
      char name[10];
      size_t k = 0, j = i + 1;
      bool ended = false;
      // The ';' must be found while k is below 9, so a reference holds at most eight characters,
      // just enough for "#1114111". This also bounds the number to seven decimal or six
      // hexadecimal digits, so code cannot overflow.
      while (k < 9 && j < n) {
        const auto d = static_cast<unsigned char>(text[j]);
        if (d == ';') { ended = true; break; }
        if (d > 0x7F || d == 0) break;
        name[k++] = static_cast<char>(d);
        ++j;
      }
      int32_t code = 0;
      if (ended && k > 0) {
        if (name[0] == '#') {
          size_t p = 1;
          int base = 10;
          if (k > 1 && (name[1] == 'x' || name[1] == 'X')) {
            base = 16;
            p = 2;
          }
          for (; p < k; ++p) {
            const int d = HexDigit(static_cast<unsigned char>(name[p]));
            if (d < 0 || d >= base) break;
            code = code * base + d;
          }
        } else {
          code = xml::LookupEntity(std::string_view(name, k));
        }
      }
      // ASCII is the same byte in every code page, with no conversion.
      if (code > 0 && code < 0x80) {
        const char byte = static_cast<char>(code);
        // A character that comes from a reference counts as content even when it is white space:
        // trimming "a&#32;" keeps the space.
        emit(&byte, 1);
        i = j + 1;
        continue;
      }
      const std::string bytes = ended ? CodePointToAnsi(code) : std::string();
      if (!bytes.empty()) {
        emit(bytes.data(), bytes.size());
        i = j + 1;
      } else {
        // Only the '&' is written and passed, so the characters after it are read again as
        // ordinary text and "a & b" comes out unchanged.
        emit("&", 1);
        ++i;
      }
      continue;
    }
    if (IsSpaceChar(c)) {
      if (!trim) out += static_cast<char>(c);
      else if (!out.empty()) pending += static_cast<char>(c);
      ++i;
      continue;
    }
    const size_t len = step.Len(text, i, n);
    emit(text + i, len);
    i += len;
  }
  return out;
}

// Null gives an empty section, "<![CDATA[]]>".
std::string CXmlDocument::WrapCdata(const char* text) {
  std::string out = "<![CDATA[";
  if (text) {
    const std::string_view s(text);
    size_t from = 0;
    for (size_t at; (at = s.find("]]>", from)) != std::string_view::npos; from = at + 3) {
      out.append(s.substr(from, at - from));
      // A section cannot contain "]]>", so it is split between two: "]]" ends the first and '>'
      // starts the next. "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>".
      out += "]]]]><![CDATA[>";
    }
    out.append(s.substr(from));
  }
  out += "]]>";
  return out;
}
