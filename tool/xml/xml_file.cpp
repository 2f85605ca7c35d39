// Reading and writing the chunks of a file mode, and refilling and flushing the document text.
#include "xml/xml_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "text/codepage.h"
#include "xml/xml_document.h"

namespace xml {

void CFileTagStack::Enter(std::string_view name) {
  // Only the top entry is compared: entering a, a gives one entry with count 2 and depth 1, while
  // a, b, a gives three entries.
  if (!m_entries.empty() && m_entries.back().name == name) {
    ++m_entries.back().count;
    return;
  }
  m_entries.push_back({std::string(name), 1});
}

void CFileTagStack::Leave() {
  if (!m_entries.empty()) m_entries.pop_back();
}

// The view points into the top entry's own string, so it must not be kept across a later Enter or
// Leave.
std::string_view CFileTagStack::Current() const {
  return m_entries.empty() ? std::string_view() : std::string_view(m_entries.back().name);
}

namespace {

void Record(XmlFileBuffer& f, const char* name, const char* value, uint32_t flags, int32_t number) {
  CXmlDocument::AppendResult(f.strIOResult, name, value, flags, number, -1);
}

void CheckSize(int32_t n) {
  if (n < 0) throw std::invalid_argument("negative size");
}

// Needs 2 * units bytes at data. Working on single bytes avoids any alignment requirement, and a
// second pass restores the original order.
void SwapUnits(char* data, int32_t units) {
  for (int32_t i = 0; i < units; ++i) std::swap(data[2 * i], data[2 * i + 1]);
}

// Moves the units that are not zero down over the zero ones; returns how many were dropped.
int32_t RemoveNuls(char* data, int32_t units, int32_t unitSize) {
  // The write position never gets ahead of the read position, so the compaction can run in place.
  // The units A, 0, B end as A, B with 1 returned; the caller has to shorten its own length by
  // that number.
  int32_t kept = 0;
  for (int32_t i = 0; i < units; ++i) {
    const char* u = data + static_cast<size_t>(i) * unitSize;
    // A two-byte unit is dropped only if both bytes are zero. The UTF-16 letter A, stored as 41
    // 00, has to survive.
    if (u[0] == 0 && (unitSize == 1 || u[1] == 0)) continue;
    if (kept != i) std::memmove(data + static_cast<size_t>(kept) * unitSize, u, static_cast<size_t>(unitSize));
    ++kept;
  }
  return units - kept;
}

// Selects the code pages for which MeasureTrailingChar asks text::IncompleteTail. UTF-8 and UTF-16
// are dealt with before this is called; for the rest a chunk end is taken as it is.
bool MultiByteCodePage(int32_t cp) {
  switch (cp) {
    case 874: case 932: case 936: case 949: case 950: case 1361: case 10001: case 10002: case 10003:
    case 10008: case 10021: case 20833: case 20932: case 20936: case 20949: case 50220: case 50221:
    case 50222: case 50225: case 50227: case 50930: case 50931: case 50933: case 50935: case 50937:
    case 50939: case 51932: case 51936: case 51949: case 52936: case 54936:
      return true;
    default:
      return cp >= 20000 && cp <= 20004;
  }
}

// Bytes of an incomplete UTF-8 sequence at the end of the data.
int32_t Utf8Tail(const unsigned char* data, int32_t n) {
  // Walks back to the last lead byte and compares the bytes present with the bytes it calls for.
  // Data ending in E2 82 stops at E2 with back 2 and need 3, so 2 is returned; ending in E2 82 AC,
  // back is 3 and the result is 0.
  for (int32_t back = 1; back <= 4 && back <= n; ++back) {
    const unsigned char b = data[n - back];
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: the lead is further back
    if (b < 0xC0) return 0;
    const int32_t need = b < 0xE0 ? 2 : b < 0xF0 ? 3 : b < 0xF8 ? 4 : 1;
    return back < need ? back : 0;
  }
  return 0;
}

// Converts `units` units of `data` from `from` into the document's ANSI text.
void ConvertIn(XmlFileBuffer& f, const char* from, const void* data, int32_t units, std::string& out) {
  // Converts in two passes: the call without a target gives the size, the second fills the string,
  // which is then cut to the length really made. The source must not lie in the output string,
  // since that is resized in between.
  TextConversion conv;
  conv.strFromEncoding = from;
  conv.pFrom = data;
  conv.nFromLen = units;
  const int32_t count = CXmlDocument::ConvertText(conv, nullptr);
  out.reserve(static_cast<size_t>(count) + count / 100);
  out.resize(static_cast<size_t>(count));
  conv.nToCount = count;
  const int32_t made = CXmlDocument::ConvertText(conv, out.data());
  out.resize(static_cast<size_t>(made));
  Record(f, "converted_to", "", kResEncoding | kResLength, made);
  if (conv.nFailedChars) Record(f, "conversion_loss", nullptr, 0, -1);
}

}  // namespace

void RecordFileError(XmlFileBuffer& f) {
  // Taken first, because later library calls may overwrite errno.
  const int code = errno;
  std::string msg = code ? std::strerror(code) : "";
  // Keeps the first line of the message, at most 100 bytes. Without a line break the search gives
  // npos, and the minimum is then 100.
  msg = msg.substr(0, std::min(msg.find_first_of("\r\n"), size_t(100)));
  CXmlDocument::AppendResult(f.strIOResult, "file_error", msg.c_str(), kResMsg | kResN, code, -1);
}

// On entry nFileByteLen is the number of bytes wanted, and the buffer must hold that many. On
// success it becomes the number taken, and nFileTextLen the units left after NUL removal. On a
// read error the lengths and the offset stay as they were.
bool ReadRawChunk(XmlFileBuffer& f, char* buffer) {
  CheckSize(f.nFileByteLen);
  errno = 0;
  const size_t got = std::fread(buffer, 1, static_cast<size_t>(f.nFileByteLen), f.fp);
  // Fewer bytes than asked for is an error only if the stream reports one; reaching the end of the
  // file is a normal short read.
  if (got < static_cast<size_t>(f.nFileByteLen) && std::ferror(f.fp)) {
    RecordFileError(f);
    std::clearerr(f.fp);
    return false;
  }
  f.nFileByteLen = static_cast<int32_t>(got);
  // Rounds down: 7 bytes of a UTF-16 file give 3 units.
  f.nFileTextLen = f.nFileByteLen / f.nFileCharUnitSize;
  // Counts the bytes taken from the file, including NULs removed below, so that the offset keeps
  // matching the file position.
  f.nFileByteOffset += f.nFileByteLen;
  Record(f, "read", f.strEncoding.c_str(), kResEncoding | kResLength, f.nFileTextLen);
  const int32_t nuls = RemoveNuls(buffer, f.nFileTextLen, f.nFileCharUnitSize);
  if (nuls) {
    Record(f, "nulls_removed", nullptr, kResCount, nuls);
    f.nFileTextLen -= nuls;
  }
  if (f.nFileCharUnitSize == 2 && (f.nFileFlags & kFileUtf16Be)) {
    SwapUnits(buffer, f.nFileTextLen);
    Record(f, "endian_swap", nullptr, 0, -1);
  }
  return true;
}

// Leaves trailing at 0 for empty input and for encodings outside the cases below. The source
// length counts 16-bit units for UTF-16 and bytes otherwise, but the result is in bytes in both
// cases.
bool MeasureTrailingChar(const TextConversion& conv, int32_t& trailing) {
  trailing = 0;
  int32_t cp = CXmlDocument::CodePageFromName(conv.strFromEncoding.c_str());
  if (cp == 0) cp = static_cast<int32_t>(text::AnsiCodePage());
  const int32_t n = conv.nFromLen;
  if (n <= 0 || !conv.pFrom) return true;
  if (cp == 1200 || cp == 1201) {
    // Only a leading surrogate is half a character; a trailing one completes its pair.
    uint16_t last;
    // Copied out instead of read through a cast pointer, since the source need not be aligned for
    // 16-bit access.
    std::memcpy(&last, static_cast<const char*>(conv.pFrom) + 2 * (n - 1), 2);
    if (last >= 0xD800 && last <= 0xDBFF) trailing = 2;
    return true;
  }
  const auto* bytes = static_cast<const unsigned char*>(conv.pFrom);
  if (cp == 65001) {
    trailing = Utf8Tail(bytes, n);
    return true;
  }
  if (!MultiByteCodePage(cp)) return true;
  const auto tail = text::IncompleteTail(
      std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n)), static_cast<unsigned>(cp));
  if (!tail) return false;
  trailing = static_cast<int32_t>(*tail);
  return true;
}

// Hands the bytes of a cut character back to the file, so that the next chunk starts with the
// whole character. If a UTF-8 chunk ends in E2 82, offset, byte length and text length all drop by
// 2 and the file is positioned before E2.
bool TrimPartialChar(char* buffer, XmlFileBuffer& f) {
  TextConversion conv;
  // The plain name serves both byte orders, because ReadRawChunk has already swapped the units of
  // a big-endian file.
  conv.strFromEncoding = f.Utf16() ? "UTF-16" : f.strEncoding;
  conv.pFrom = buffer;
  conv.nFromLen = f.nFileTextLen;
  int32_t cut = 0;
  if (!MeasureTrailingChar(conv, cut)) {
    // When the end of the chunk cannot be judged, that is recorded and the chunk is kept whole.
    Record(f, "truncation_error", f.strEncoding.empty() ? "ANSI" : f.strEncoding.c_str(), kResEncoding, -1);
    return true;
  }
  if (cut > 0) {
    f.nFileByteOffset -= cut;
    f.nFileByteLen -= cut;
    std::fseek(f.fp, f.nFileByteOffset, SEEK_SET);
    // The cut is in bytes and the length in units: a leading surrogate is 2 bytes but 1 unit.
    f.nFileTextLen -= cut / f.nFileCharUnitSize;
    CXmlDocument::AppendResult(f.strIOResult, "read", nullptr, kResUpdate | kResLength, f.nFileTextLen, -1);
  }
  return true;
}

// The caller puts the wanted size in nFileByteLen; the converted text lands in out. UTF-16 and
// encodings that differ from the ANSI code page go through a temporary buffer, while the rest is
// read straight into out. An encoding still unknown is tested for UTF-8 on the way.
bool ReadTextChunk(XmlFileBuffer& f, std::string& out) {
  f.strIOResult.clear();
  out.clear();
  CheckSize(f.nFileByteLen);
  if (f.nFileByteLen == 0) {
    Record(f, "read", f.strEncoding.c_str(), kResEncoding | kResLength, 0);
    return true;
  }
  bool more = true;
  const int32_t left = f.nFileByteSize - f.nFileByteOffset;
  // The last chunk is cut to what the file still has. It is not trimmed afterwards, as no further
  // bytes could complete a character.
  if (f.nFileByteLen >= left) {
    f.nFileByteLen = left > 0 ? left : 0;
    more = false;
  }
  if (f.Utf16()) {
    // An even length keeps a unit from being split: 7 becomes 6. A request for 1 would round to 0
    // and read nothing, so 2 is the least.
    if (more) f.nFileByteLen = std::max(f.nFileByteLen & ~1, 2);
    std::string buffer((static_cast<size_t>(f.nFileByteLen) / 2 + 1) * 2, '\0');
    if (!ReadRawChunk(f, buffer.data())) return false;
    if (more) TrimPartialChar(buffer.data(), f);
    ConvertIn(f, "UTF-16", buffer.data(), f.nFileTextLen, out);
    return true;
  }
  if (CXmlDocument::CodePagesDiffer(f.strEncoding.c_str(), "")) {
    std::string buffer(static_cast<size_t>(f.nFileByteLen) + 1, '\0');
    if (!ReadRawChunk(f, buffer.data())) return false;
    if (more) TrimPartialChar(buffer.data(), f);
    ConvertIn(f, f.strEncoding.c_str(), buffer.data(), f.nFileTextLen, out);
    return true;
  }
  // Saved now because the detection below may fill in strEncoding, and the later steps must still
  // know that this chunk began without a name.
  const bool undetermined = f.strEncoding.empty();
  out.reserve(static_cast<size_t>(f.nFileByteLen) + f.nFileByteLen / 100);
  out.resize(static_cast<size_t>(f.nFileByteLen));
  if (!ReadRawChunk(f, out.data())) {
    out.clear();
    return false;
  }
  out.resize(static_cast<size_t>(f.nFileTextLen));
  int32_t multibyte = 0;
  if (undetermined) {
    bool cut = false;
    const bool valid = CXmlDocument::IsUtf8Text(f.nFileTextLen, out.data(), &multibyte, &cut);
    // A cut at the end does not speak against UTF-8 while the file goes on. The name has to be set
    // before trimming, which chooses its way of measuring the tail by it. If the test fails, the
    // name stays empty and the next chunk is tested again.
    if (valid || (cut && more)) {
      f.strEncoding = "UTF-8";
      CXmlDocument::AppendResult(f.strIOResult, "read", "UTF-8", kResUpdate | kResEncoding, -1, -1);
    }
  }
  if (more) {
    TrimPartialChar(out.data(), f);
    out.resize(static_cast<size_t>(f.nFileTextLen));
  }
  if (undetermined && multibyte && !f.strEncoding.empty()) {
    // Moved to a string of its own, because ConvertIn resizes out while reading from the source.
    const std::string utf8 = std::move(out);
    out.clear();
    ConvertIn(f, "UTF-8", utf8.data(), static_cast<int32_t>(utf8.size()), out);
  }
  if (undetermined) Record(f, "utf8_detection", nullptr, 0, -1);
  return true;
}

// The caller sets nFileTextLen in units first; the byte length follows from it. The offset
// advances only after a complete write.
bool WriteRawChunk(const char* data, XmlFileBuffer& f) {
  f.nFileByteLen = f.nFileTextLen * f.nFileCharUnitSize;
  CheckSize(f.nFileByteLen);
  std::string swapped;
  if (f.nFileCharUnitSize == 2 && (f.nFileFlags & kFileUtf16Be)) {
    // Swaps a copy, so the caller's text keeps its own byte order.
    swapped.assign(data, static_cast<size_t>(f.nFileByteLen));
    SwapUnits(swapped.data(), f.nFileTextLen);
    data = swapped.data();
    Record(f, "endian_swap", nullptr, 0, -1);
  }
  errno = 0;
  if (std::fwrite(data, 1, static_cast<size_t>(f.nFileByteLen), f.fp) != static_cast<size_t>(f.nFileByteLen)) {
    RecordFileError(f);
    std::clearerr(f.fp);
    return false;
  }
  f.nFileByteOffset += f.nFileByteLen;
  Record(f, "write", f.strEncoding.c_str(), kResEncoding | kResLength, f.nFileTextLen);
  return true;
}

bool WriteTextChunk(int32_t count, XmlFileBuffer& f, const std::string& text) {
  f.strIOResult.clear();
  if (count == -1) count = static_cast<int32_t>(text.size());
  CheckSize(count);
  // A count beyond the text is capped, and -1 has already been turned into the full size; other
  // negative counts throw in CheckSize.
  if (count > static_cast<int32_t>(text.size())) count = static_cast<int32_t>(text.size());
  if (count == 0) {
    f.nFileTextLen = 0;
    Record(f, "write", f.strEncoding.c_str(), kResEncoding | kResLength, 0);
    return true;
  }
  const bool utf16 = f.Utf16();
  if (utf16 || CXmlDocument::CodePagesDiffer(f.strEncoding.c_str(), "")) {
    TextConversion conv;
    conv.strToEncoding = utf16 ? "UTF-16" : f.strEncoding;
    conv.pFrom = text.data();
    conv.nFromLen = count;
    const int32_t units = CXmlDocument::ConvertText(conv, nullptr);
    // UTF-16 units for a UTF-16 file; bytes for any other.
    std::string out(static_cast<size_t>(units) * (utf16 ? 2 : 1), '\0');
    conv.nToCount = units;
    f.nFileTextLen = CXmlDocument::ConvertText(conv, out.data());
    Record(f, "converted_from", "", kResEncoding | kResLength, count);
    if (conv.nFailedChars) Record(f, "conversion_loss", nullptr, 0, -1);
    return WriteRawChunk(out.data(), f);
  }
  f.nFileTextLen = count;
  return WriteRawChunk(text.data(), f);
}

bool RefillBuffer(XmlFileBuffer& f) {
  std::string& text = *f.pstrBuffer;
  // Cleared before the early return, so a caller at the end of the file does not apply the shift
  // of an earlier refill.
  f.nReadBufferRemoved = 0;
  if (f.nFileByteOffset >= f.nFileByteSize) return false;
  const int32_t keep = std::clamp(f.nReadBufferStart, 0, static_cast<int32_t>(text.size()));
  f.nReadBufferRemoved = keep;
  // Saves the part being gathered before it is erased. With a gather start of 10 and keep at 30,
  // 20 characters are appended, and gathering goes on from offset 0 of the shortened text.
  if (f.nReadGatherStart >= 0 && f.nReadGatherStart < keep) {
    f.strReadGatherMarkup.append(text, static_cast<size_t>(f.nReadGatherStart),
                                 static_cast<size_t>(keep - f.nReadGatherStart));
    f.nReadGatherStart = 0;
  }
  const auto needed = static_cast<int32_t>(text.size()) - keep;
  // If more than half of the text must stay, the window is too small for the current node and
  // doubles. With a basis and text of 100 and 60 still needed, the basis becomes 200. The bound
  // keeps the doubling from overflowing.
  if (needed > static_cast<int32_t>(text.size()) / 2 && f.nBlockSizeBasis <= INT32_MAX / 2) f.nBlockSizeBasis *= 2;
  text.erase(0, static_cast<size_t>(keep));
  f.nReadBufferStart = 0;
  // A chunk that held nothing but NULs adds no text: read on, so that a refill either adds
  // text or tells the reader that the file is done.
  std::string chunk;
  while (f.nFileByteOffset < f.nFileByteSize) {
    const int32_t room = f.nBlockSizeBasis - needed;
    // A multiple of 4 and never less than 4: a basis of 200 with 60 needed asks for 144 bytes.
    // Four bytes hold any UTF-8 character or surrogate pair, so even a full window can still move
    // forward.
    f.nFileByteLen = (room > 0 ? room & ~3 : 0) + 4;
    if (!ReadTextChunk(f, chunk)) return false;
    if (!chunk.empty()) {
      text += chunk;
      return true;
    }
    if (f.nFileByteLen == 0) return false;  // the file is shorter than it was
  }
  return false;
}

bool FlushBuffer(int32_t count, XmlFileBuffer& f, std::string& text) {
  f.strIOResult.clear();
  if (count == -1) count = static_cast<int32_t>(text.size());
  CheckSize(count);
  if (count == 0) return true;
  // Applies only before anything has been written. A byte-order mark already moves the offset, and
  // a named encoding is left alone.
  if (f.nFileByteOffset == 0 && f.strEncoding.empty()) {
    f.strEncoding = CXmlDocument::EncodingFromDeclaration(text.c_str());
    if (f.strEncoding.empty()) f.strEncoding = "UTF-8";
    // A declared UTF-16 is written as UTF-16, in the byte order the name gives.
    const int32_t cp = CXmlDocument::CodePageFromName(f.strEncoding.c_str());
    if ((cp == 1200 || cp == 1201) && !f.Utf16()) {
      f.nFileFlags |= cp == 1201 ? kFileUtf16Be : kFileUtf16Le;
      f.nFileCharUnitSize = 2;
    }
  }
  // The text is erased only after the write succeeded, so a failure leaves it in the document.
  if (!WriteTextChunk(count, f, text)) return false;
  text.erase(0, static_cast<size_t>(std::min<size_t>(static_cast<size_t>(count), text.size())));
  return true;
}

}  // namespace xml
