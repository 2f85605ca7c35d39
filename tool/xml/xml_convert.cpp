// Conversions between the ANSI code page, UTF-8, UTF-16 and UTF-32.
#include <cstring>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "xml/xml_document.h"

namespace {

// Converts text in memory between byte code pages, UTF-8, UTF-16 and UTF-32, and checks UTF-8 by
// decoding it. ConvertText resolves both encoding names to numbers, treating an unknown one as the
// ANSI page, builds the whole result in a local buffer and passes it to Deliver, which copies and
// counts in units of the target. UTF-32 is handled by hand and pairs only with UTF-8 and UTF-16,
// giving zero units otherwise; the remaining pairs go through UTF-16 bytes.
constexpr int32_t kCpUtf32Units = 65005;  // UTF-32 in 32-bit units
constexpr int32_t kCpUtf16Units = 1200;

// Targets for which ConvertText reports no loss: nFailedChars stays 0 even when the strict
// conversion fails. The argument is the resolved page, so an ANSI page of 65001 counts too.
bool NoBestFitCodePage(int32_t cp) {
  return (cp >= 50220 && cp <= 50222) || cp == 50225 || cp == 50227 || cp == 50229 || cp == 52936 ||
         cp == 54936 || (cp >= 57002 && cp <= 57011) || cp == 65000 || cp == 65001;
}

unsigned ByteCodePage(int32_t cp) { return cp == 0 ? text::AnsiCodePage() : static_cast<unsigned>(cp); }

std::string Utf16Bytes(const uint16_t* units, int32_t n) {
  std::string out;
  out.reserve(static_cast<size_t>(n) * 2);
  // Low byte first on any host, to match text::kCpUtf16Le: 0x20AC becomes AC 20.
  for (int32_t i = 0; i < n; ++i) {
    out += static_cast<char>(units[i] & 0xFF);
    out += static_cast<char>(units[i] >> 8);
  }
  return out;
}

std::vector<uint16_t> Utf16Units(const std::string& bytes) {
  std::vector<uint16_t> out(bytes.size() / 2);
  // Without the casts to unsigned char, a byte such as 0xAC could be sign-extended over the high
  // half.
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<uint16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

// Copies what fits the destination (never more than its size) and returns the units produced.
template <typename T>
int32_t Deliver(const T* units, size_t n, void* to, TextConversion& conv) {
  // With a null destination the call only measures: the full count is returned and the incoming
  // nToCount is ignored.
  if (to) {
    const size_t room = conv.nToCount > 0 ? static_cast<size_t>(conv.nToCount) : 0;
    if (n > room) n = room;
    // memcpy must not get a null pointer even for zero bytes, and an unsupported pair arrives with
    // one.
    if (n) std::memcpy(to, units, n * sizeof(T));
  }
  conv.nToCount = static_cast<int32_t>(n);
  return conv.nToCount;
}

}  // namespace

// Needs cursor below end, since the first byte is read unchecked. The lead byte sets how many
// bytes follow, and each adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC. On -1 the cursor has
// passed only the bytes already taken.
int32_t CXmlDocument::DecodeUtf8Char(const char* end, const char*& cursor) {
  auto b = static_cast<unsigned char>(*cursor++);
  if (b < 0x80) return b;
  int more;
  int32_t code;
  if (!(b & 0x20)) { more = 1; code = b & 0x1F; }
  else if (!(b & 0x10)) { more = 2; code = b & 0x0F; }
  else if (!(b & 0x08)) { more = 3; code = b & 0x07; }
  else return -1;
  while (more--) {
    if (cursor >= end || !(static_cast<unsigned char>(*cursor) & 0x80)) return -1;
    code = (code << 6) | (static_cast<unsigned char>(*cursor++) & 0x3F);
  }
  return code;
}

// Appends at to + count and advances count, so the caller must leave up to four bytes free; a null
// to only adds up the length. 0x1F600 becomes F0 9F 98 80.
void CXmlDocument::EncodeUtf8Char(int32_t code, char* to, int32_t& count) {
  const auto c = static_cast<uint32_t>(code);
  unsigned char buf[4];
  int n;
  if (c < 0x80) {
    buf[0] = static_cast<unsigned char>(c);
    n = 1;
  } else if (c < 0x800) {
    buf[0] = static_cast<unsigned char>(0xC0 | ((c >> 6) & 0x1F));
    buf[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n = 2;
  } else if (c <= 0xFFFF) {
    buf[0] = static_cast<unsigned char>(0xE0 | ((c >> 12) & 0x0F));
    buf[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    buf[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n = 3;
  } else {
    buf[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
    buf[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
    buf[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
    buf[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
    n = 4;
  }
  if (to) std::memcpy(to + count, buf, static_cast<size_t>(n));
  count += n;
}

bool CXmlDocument::IsUtf8Text(int32_t count, const char* data, int32_t* multibyte, bool* cutAtEnd) {
  int32_t chars = 0;
  bool cut = false, ok = true;
  // A zero byte ends the text even before count is reached.
  const char* end = data;
  while (end < data + count && *end) ++end;
  for (const char* p = data; p < end;) {
    if (static_cast<unsigned char>(*p) < 0x80) {
      ++p;
      continue;
    }
    ++chars;
    const char* start = p;
    if (DecodeUtf8Char(end, p) == -1) {
      ok = false;
      // cut tells data that ran out from data that is wrong: E2 82 at the end sets it, while E2 41
      // stops with p on the 41 and leaves it false.
      if (static_cast<unsigned char>(*start) >= 0xF8) cut = start + 1 == end;
      else cut = p >= end;
      break;
    }
  }
  if (multibyte) *multibyte = chars;
  if (cutAtEnd) *cutAtEnd = cut;
  return ok;
}

int32_t CXmlDocument::ConvertText(TextConversion& conv, void* to, const char* toEncoding) {
  if (toEncoding) conv.strToEncoding = toEncoding;
  int32_t toCp = CodePageFromName(conv.strToEncoding.c_str());
  int32_t fromCp = CodePageFromName(conv.strFromEncoding.c_str());
  if (toCp < 0) toCp = 0;
  if (fromCp < 0) fromCp = 0;
  conv.nFailedChars = 0;
  const int32_t n = conv.nFromLen > 0 && conv.pFrom ? conv.nFromLen : 0;

  if (fromCp == kCpUtf32Units) {
    const auto* src = static_cast<const uint32_t*>(conv.pFrom);
    if (toCp == 65001) {
      std::string out;
      // Four bytes per code point is the most EncodeUtf8Char writes, so its unchecked writes fit;
      // count, not the buffer size, is delivered.
      out.resize(static_cast<size_t>(n) * 4);
      int32_t count = 0;
      for (int32_t i = 0; i < n; ++i) EncodeUtf8Char(static_cast<int32_t>(src[i]), out.data(), count);
      return Deliver(out.data(), static_cast<size_t>(count), to, conv);
    }
    if (toCp == kCpUtf16Units) {
      std::vector<uint16_t> out;
      out.reserve(static_cast<size_t>(n));
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t c = src[i];
        if (c < 0x10000) {
          out.push_back(static_cast<uint16_t>(c));
        } else {
          // 0x1F600 less 0x10000 is 0xF600, which splits into 0xD83D and 0xDE00. The subtraction
          // leaves the low ten bits alone, so the next line can use c itself.
          out.push_back(static_cast<uint16_t>(0xD800 + (((c - 0x10000) >> 10) & 0x3FF)));
          out.push_back(static_cast<uint16_t>(0xDC00 + (c & 0x3FF)));
        }
      }
      return Deliver(out.data(), out.size(), to, conv);
    }
    return Deliver(static_cast<const char*>(nullptr), 0, to, conv);
  }

  if (toCp == kCpUtf32Units) {
    std::vector<uint32_t> out;
    if (fromCp == kCpUtf16Units) {
      const auto* src = static_cast<const uint16_t*>(conv.pFrom);
      for (int32_t i = 0; i < n; ++i) {
        const uint32_t u = src[i];
        if (u >= 0xD800 && u <= 0xDFFF) {
          // Only a high surrogate followed by a low one forms a pair; a lone one is lost as '?'.
          if (u < 0xDC00 && i + 1 < n && src[i + 1] >= 0xDC00 && src[i + 1] <= 0xDFFF) {
            out.push_back(((u & 0x3FF) << 10) + (src[i + 1] & 0x3FF) + 0x10000);
            ++i;
          } else {
            out.push_back('?');
          }
        } else {
          out.push_back(u);
        }
      }
    } else if (fromCp == 65001) {
      const char* p = static_cast<const char*>(conv.pFrom);
      const char* end = p + n;
      while (p < end) {
        const int32_t c = DecodeUtf8Char(end, p);
        // One '?' stands for the failed sequence, and decoding resumes where the cursor stopped:
        // E2 41 gives '?' and then 'A'.
        out.push_back(c == -1 ? '?' : static_cast<uint32_t>(c));
      }
    }
    return Deliver(out.data(), out.size(), to, conv);
  }

  // Byte code pages and UTF-16 go through iconv, with UTF-16 as the common form.
  std::string utf16;
  if (fromCp == kCpUtf16Units)
    utf16 = Utf16Bytes(static_cast<const uint16_t*>(conv.pFrom), n);
  else
    utf16 = text::ConvertLossy(std::string_view(static_cast<const char*>(conv.pFrom), static_cast<size_t>(n)),
                               ByteCodePage(fromCp), text::kCpUtf16Le);
  if (toCp == kCpUtf16Units) {
    const std::vector<uint16_t> units = Utf16Units(utf16);
    return Deliver(units.data(), units.size(), to, conv);
  }
  const unsigned target = ByteCodePage(toCp);
  std::string out;
  // The strict attempt comes first because its failure is how loss is noticed; nFailedChars is
  // then a flag of 1, not a count. Loss while decoding the source is not reported.
  if (auto strict = text::Convert(utf16, text::kCpUtf16Le, target)) {
    out = std::move(*strict);
  } else {
    out = text::ConvertLossy(utf16, text::kCpUtf16Le, target);
    if (!NoBestFitCodePage(static_cast<int32_t>(target))) conv.nFailedChars = 1;
  }
  return Deliver(out.data(), out.size(), to, conv);
}
