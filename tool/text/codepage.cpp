/*
 * Turns code-page numbers into iconv names, opens a descriptor per conversion and pumps text
 * through it in 4096-byte blocks. The strict path gives up at the first bad sequence, while the
 * lenient path goes through UTF-8 in two stages, so that damaged input and characters the target
 * lacks are handled apart. File decoding tries UTF-8 before the caller's page. The process-wide
 * ANSI page is the one piece of shared state.
 */
#include "codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>
#include <memory>

namespace text {
namespace {

std::atomic<unsigned> g_ansi_cp{kCpUtf8};

struct IconvCloser {
  void operator()(void* cd) const { iconv_close(static_cast<iconv_t>(cd)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle Open(unsigned from, unsigned to) {
  const std::string f = IconvName(from), t = IconvName(to);
  if (f.empty() || t.empty()) return nullptr;
  iconv_t cd = iconv_open(t.c_str(), f.c_str());
  // iconv_open reports failure as -1, not null. It has to be caught before wrapping, because
  // unique_ptr would take -1 for a live handle and pass it to iconv_close.
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(cd);
}

// Runs one conversion; on an invalid or unmappable input sequence either fails or
// skips `skip` input bytes and writes `subst` (already in the target encoding).
bool Run(iconv_t cd, std::string_view in, std::string& out, bool lossy, unsigned from, const std::string& subst) {
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[4096];
  while (true) {
    char* dst = buf;
    size_t room = sizeof buf;
    size_t r = left ? iconv(cd, &src, &left, &dst, &room) : iconv(cd, nullptr, nullptr, &dst, &room);
    // Appended before the result is looked at, since iconv may have written good output ahead of
    // the point where it stopped. A failed strict run therefore leaves a converted prefix in out.
    out.append(buf, dst - buf);
    if (r != static_cast<size_t>(-1)) {
      if (left == 0) {
        if (src == nullptr) return true;
        src = nullptr;  // flush shift state once
        continue;
      }
      continue;
    }
    // The block is full but src and left have moved on, so the next round resumes there with an
    // empty buffer.
    if (errno == E2BIG) continue;
    if (!lossy) return false;
    // EILSEQ or EINVAL (truncated sequence at the end): substitute one character's worth.
    size_t skip = 1;
    if (from == kCpUtf16Le || from == kCpUtf16Be) skip = 2;
    if (from == kCpUtf32Le || from == kCpUtf32Be) skip = 4;
    // A bad double-byte pair is dropped whole and yields one substitute. A lead byte cut off at
    // the end reports EINVAL instead and skips just itself.
    if (errno == EILSEQ && from != kCpUtf8 && IsLeadByte(from, static_cast<unsigned char>(*src)) && left >= 2)
      skip = 2;
    // The unit size can exceed what remains: an odd last byte in UTF-16 has skip 2 but left 1, and
    // an unclamped subtraction would wrap left around.
    skip = std::min(skip, left);
    src += skip;
    left -= skip;
    out += subst;
  }
}

}  // namespace

std::string IconvName(unsigned cp) {
  switch (cp) {
    case 65001: return "UTF-8";
    case 65000: return "UTF-7";
    case 1200: return "UTF-16LE";
    case 1201: return "UTF-16BE";
    case 12000: return "UTF-32LE";
    case 12001: return "UTF-32BE";
    case 936: return "CP936";
    case 54936: return "GB18030";
    case 51936: return "EUC-CN";
    case 950: return "CP950";
    case 932: return "CP932";
    case 949: return "CP949";
    case 1361: return "JOHAB";
    case 20932:
    case 51932: return "EUC-JP";
    case 51949: return "EUC-KR";
    case 50220:
    case 50221:
    case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 708: return "ASMO-708";
    case 874: return "CP874";
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 10000: return "MACINTOSH";
    case 10007: return "MAC-CYRILLIC";
    case 10017: return "MACUKRAINIAN";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    case 20838: return "IBM-THAI";
    case 21025: return "CP1025";
    case 37: case 500: case 870: case 875: case 1026: case 1047: case 20273: case 20277: case 20278:
    case 20280: case 20284: case 20285: case 20290: case 20297: case 20420: case 20423: case 20424:
    case 20871: case 20880: case 20905:
      // The 20000 series carries the IBM number as an offset: 20273 gives IBM273, while 500 is
      // used unchanged and gives IBM500.
      return "IBM" + std::to_string(cp >= 20000 ? cp - 20000 : cp);
    case 858: return "IBM858";
    case 20924: return "IBM924";
    case 437: case 737: case 775: case 850: case 852: case 855: case 857: case 860: case 861: case 862:
    case 863: case 864: case 865: case 866: case 869:
      return "CP" + std::to_string(cp);
    default: break;
  }
  if (cp >= 1140 && cp <= 1149) return "IBM" + std::to_string(cp);
  if (cp >= 1250 && cp <= 1258) return "CP" + std::to_string(cp);
  // ISO 8859 parts 1-15 are 28591-28605 (part 11 is the Thai page, 874's base).
  if (cp >= 28591 && cp <= 28605 && cp != 28600 && cp != 28602 && cp != 28604)
    return "ISO-8859-" + std::to_string(cp - 28590);
  if (cp == 38598) return "ISO-8859-8";
  return {};
}

// Relaxed order is enough because the number stands alone; no other data is published along with
// it.
unsigned AnsiCodePage() { return g_ansi_cp.load(std::memory_order_relaxed); }
void SetAnsiCodePage(unsigned cp) { g_ansi_cp.store(cp, std::memory_order_relaxed); }

bool IsLeadByte(unsigned cp, unsigned char b) {
  switch (cp) {
    case 936:
    case 950:
    case 949:
    case 54936: return b >= 0x81 && b <= 0xFE;
    // The gap from 0xA0 to 0xDF matters: Shift-JIS keeps its single-byte half-width katakana
    // there, and counting them as lead bytes would swallow the next character.
    case 932: return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    default: return false;
  }
}

// Judges by the first byte alone and does not check the bytes after it. Within the string the
// result is at least 1, so loops that step by it advance, and it is cut to the bytes left: a
// three-byte lead with one byte after it gives 2.
size_t CharLength(unsigned cp, std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  const auto b = static_cast<unsigned char>(s[i]);
  size_t n = 1;
  if (cp == kCpUtf8) {
    if (b >= 0xF0 && b <= 0xF4) n = 4;
    else if (b >= 0xE0) n = 3;
    else if (b >= 0xC2 && b <= 0xDF) n = 2;
  } else if (IsLeadByte(cp, b)) {
    n = 2;
  }
  return std::min(n, s.size() - i);
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) { ++i; continue; }
    size_t len;
    unsigned cp;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else return false;
    if (i + len > n) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the Unicode range. E0 80 80 decodes to 0,
    // below 0x800; ED A0 80 decodes to 0xD800; F4 90 80 80 decodes to 0x110000. Two-byte forms
    // need no overlong test because their lead starts at 0xC2.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += len;
  }
  return true;
}

std::optional<std::string> Convert(std::string_view in, unsigned from, unsigned to) {
  if (from == to) {
    // With equal pages iconv is bypassed. UTF-8 is still validated, while bytes of other pages are
    // copied as they are.
    if (from == kCpUtf8 && !IsValidUtf8(in)) return std::nullopt;
    return std::string(in);
  }
  IconvHandle cd = Open(from, to);
  if (!cd) return std::nullopt;
  std::string out;
  if (!Run(static_cast<iconv_t>(cd.get()), in, out, false, from, {})) return std::nullopt;
  return out;
}

std::string ConvertLossy(std::string_view in, unsigned from, unsigned to) {
  if (from == to && (from != kCpUtf8 || IsValidUtf8(in))) return std::string(in);
  // Unmappable target characters become '?' as the Windows conversions do: go through
  // UTF-8 so that invalid input and unmappable output are told apart.
  std::string utf8;
  if (from == kCpUtf8) {
    utf8.reserve(in.size());
    size_t i = 0;
    while (i < in.size()) {
      // On failure the step is reset to one byte, so a good character after a broken lead
      // survives: 61 E4 B8 62 becomes 'a', two U+FFFD and 'b'.
      size_t len = CharLength(kCpUtf8, in, i);
      if (IsValidUtf8(in.substr(i, len))) utf8.append(in.substr(i, len));
      else { utf8 += "\xEF\xBF\xBD"; len = 1; }
      i += len;
    }
  } else {
    IconvHandle cd = Open(from, kCpUtf8);
    // A source page without a converter gives the input back unchanged; an unknown target further
    // down gives the UTF-8 form.
    if (!cd) return std::string(in);
    Run(static_cast<iconv_t>(cd.get()), in, utf8, true, from, "\xEF\xBF\xBD");
  }
  if (to == kCpUtf8) return utf8;
  IconvHandle cd = Open(kCpUtf8, to);
  if (!cd) return utf8;
  std::string out;
  out.reserve(utf8.size());
  // Convert character by character only where a run fails.
  if (Run(static_cast<iconv_t>(cd.get()), utf8, out, false, kCpUtf8, {})) return out;
  // The failed run left its prefix here, and the loop starts again from the first character.
  out.clear();
  size_t i = 0;
  while (i < utf8.size()) {
    const size_t len = CharLength(kCpUtf8, utf8, i);
    std::string piece;
    // A fresh descriptor per character starts in the initial shift state, so a failure cannot
    // affect the next one. With target 1252, a Chinese character followed by 'a' gives "?a".
    IconvHandle one = Open(kCpUtf8, to);
    if (one && Run(static_cast<iconv_t>(one.get()), std::string_view(utf8).substr(i, len), piece, false, kCpUtf8, {}))
      out += piece;
    else
      out += '?';
    i += len;
  }
  return out;
}

std::optional<size_t> IncompleteTail(std::string_view in, unsigned cp) {
  if (cp == kCpUtf8 || cp == kCpUtf16Le || cp == kCpUtf16Be || cp == kCpUtf32Le || cp == kCpUtf32Be) return std::nullopt;
  // The target hardly matters: the output is thrown away and iconv serves just to walk the
  // characters. In page 936 the bytes 41 D6 stop with EINVAL at D6, so the result is 1.
  IconvHandle cd = Open(cp, kCpUtf16Le);
  if (!cd) return std::nullopt;
  char* src = const_cast<char*>(in.data());
  size_t left = in.size();
  char buf[4096];
  while (left) {
    char* dst = buf;
    size_t room = sizeof buf;
    if (iconv(static_cast<iconv_t>(cd.get()), &src, &left, &dst, &room) != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) continue;
    if (errno == EINVAL) return left;  // the input stops inside a character
    // A bad byte is passed over: it belongs to no character that the end could cut.
    ++src;
    --left;
  }
  return 0;
}

std::string DecodeFileText(std::string_view bytes, unsigned file_cp) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Tested before file_cp because text in another page seldom passes: the page 936 bytes D6 D0
  // fail, as D0 is no continuation byte. Plain ASCII passes and needs no conversion.
  if (IsValidUtf8(bytes)) return std::string(bytes);
  return ToUtf8(bytes, file_cp);
}

}  // namespace text
