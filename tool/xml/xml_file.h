// The file behind the two streaming modes of a document: chunks read into or written out of
// the document text, with byte order, NULs, cut characters and encodings handled on the way.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct TextConversion;

namespace xml {

// Encoding flags of a file.
constexpr uint32_t kFileUtf16Le = 0x01;
constexpr uint32_t kFileUtf16Be = 0x80;  // every 16-bit unit is byte-swapped on reading and writing

// Names of the elements met in a file mode; a name equal to the current one is counted, not stacked.
class CFileTagStack {
 public:
  void Enter(std::string_view name);
  void Leave();
  // The current name; empty when none.
  std::string_view Current() const;
  int32_t Depth() const { return static_cast<int32_t>(m_entries.size()); }

 private:
  struct Entry {
    std::string name;
    int32_t count;
  };
  std::vector<Entry> m_entries;
};

struct XmlFileBuffer {
  std::FILE* fp = nullptr;  // open, owned by whoever entered the mode
  uint32_t nFileFlags = 0;
  int32_t nFileByteLen = 0;     // bytes of the current step; after a read, the bytes taken
  int32_t nBlockSizeBasis = 0;  // size the document text should reach per refill
  int32_t nFileByteSize = 0;
  int32_t nFileByteOffset = 0;  // bytes read or written so far: the file position
  int32_t nFileCharUnitSize = 1;
  int32_t nFileTextLen = 0;  // units in the current chunk
  std::string strIOResult;
  std::string strEncoding;  // empty: not yet known (reading) or the ANSI code page
  std::string* pstrBuffer = nullptr;  // the document text
  CFileTagStack tagStack;
  int32_t nReadBufferStart = 0;    // nothing before this offset is needed any more
  int32_t nReadBufferRemoved = 0;  // characters the last refill removed from the front
  int32_t nReadGatherStart = -1;   // -1, or where text about to be dropped must first be saved
  std::string strReadGatherMarkup;

  bool Utf16() const { return (nFileFlags & (kFileUtf16Le | kFileUtf16Be)) != 0; }
};

bool ReadTextChunk(XmlFileBuffer& file, std::string& out);
bool ReadRawChunk(XmlFileBuffer& file, char* buffer);
bool TrimPartialChar(char* buffer, XmlFileBuffer& file);
// Bytes at the end of the conversion's source that begin a character without finishing it;
// false when that cannot be judged for its encoding.
bool MeasureTrailingChar(const TextConversion& conv, int32_t& trailing);
bool WriteTextChunk(int32_t count, XmlFileBuffer& file, const std::string& text);
bool WriteRawChunk(const char* data, XmlFileBuffer& file);
void RecordFileError(XmlFileBuffer& file);
// Drops what is no longer needed from the front of the document text and appends the next chunk.
bool RefillBuffer(XmlFileBuffer& file);
// Writes the first `count` characters of the text (-1: all of it) and removes them.
bool FlushBuffer(int32_t count, XmlFileBuffer& file, std::string& text);

}  // namespace xml
