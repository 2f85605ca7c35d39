/*
 * Tests reading and writing XML files in small pieces and in several encodings, against the same
 * text held in memory. CXmlFileMode ties a CXmlDocument to a file: in reading, its nodes must
 * equal those found in the whole text; in writing, text is flushed in chunks and a regular file
 * appears under its name on Close. ReadTextChunk is also called directly, to check where a chunk
 * ends. The fixture gives its tests a fresh folder and puts the process-wide ANSI code page back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "text/codepage.h"
#include "xml/xml_file_mode.h"

namespace {

namespace fs = std::filesystem;

// The mark is two bytes put in front after the conversion: FE FF for big-endian, FF FE for
// little-endian.
std::string Utf16(const std::string& utf8, bool bigEndian, bool bom) {
  std::string out = text::ConvertLossy(utf8, text::kCpUtf8, bigEndian ? text::kCpUtf16Be : text::kCpUtf16Le);
  if (bom) out.insert(0, bigEndian ? "\xFE\xFF" : "\xFF\xFE");
  return out;
}

std::string Gbk(const std::string& utf8) { return text::ConvertLossy(utf8, text::kCpUtf8, text::kCpGbk); }

class XmlFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dir[] = "/tmp/xml_file_test.XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    m_dir = dir;
  }
  void TearDown() override {
    // Done here so that a test that stops early cannot leave its code page to the next one.
    text::SetAnsiCodePage(text::kCpUtf8);
    fs::remove_all(m_dir);
  }
  std::string Put(const std::string& bytes, const char* name = "in.xml") {
    const std::string path = (m_dir / name).string();
    // The temporary stream is closed at the end of the statement, so the bytes are in the file
    // when the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  fs::path m_dir;
};

// Every node as kind and text, so that a file read through a small window can be compared with
// the same text read whole.
std::vector<std::pair<int, std::string>> NodesInMemory(const std::string& text) {
  xml::TokenScanner s(text.c_str(), 0, 0);
  xml::NodeRecord node;
  std::vector<std::pair<int, std::string>> out;
  while (xml::ReadNode(s, node) != xml::kNodeEnd) out.emplace_back(node.nNodeType, text.substr(node.nStart, node.nLength));
  return out;
}

TEST(XmlEncoding, DeclarationAndNames) {
  // A declaration counts at the very start only, so one blank before it hides it. A meta element
  // counts inside head; after head has closed, or in a body, it gives no encoding.
  struct Case {
    const char* text;
    const char* encoding;
  } const cases[] = {
      {"<?xml version=\"1.0\" encoding=\"GB2312\"?><r/>", "GB2312"},
      {" <?xml version=\"1.0\" encoding=\"GB2312\"?><r/>", ""},
      {"<?xml version='1.0'?><r/>", ""},
      {"<!-- x --><HTML><head><title>t</title><META HTTP-EQUIV='content-type' content='text/html; charset=gbk'>"
       "</head></html>",
       "gbk"},
      {"<html><head></head><meta http-equiv='Content-Type' content='text/html; charset=gbk'></html>", ""},
      {"<body><meta http-equiv='Content-Type' content='text/html; charset=gbk'></body>", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CXmlDocument::EncodingFromDeclaration(c.text), c.encoding) << c.text;

  EXPECT_EQ(CXmlDocument::CodePageFromName("Shift_JIS"), 932);
  EXPECT_EQ(CXmlDocument::CodePageFromName("Latin1"), 28591);
  EXPECT_EQ(CXmlDocument::CodePageFromName("extended_unix_code_packed_format_for_japanese"), 20932);
  EXPECT_EQ(CXmlDocument::CodePageFromName("unicodeFFFE"), 1201);
  // An empty name stands for the ANSI code page: with 936 set it agrees with gbk, with 1252 set it
  // does not.
  text::SetAnsiCodePage(936);
  EXPECT_FALSE(CXmlDocument::CodePagesDiffer("", "gbk"));
  EXPECT_TRUE(CXmlDocument::CodePagesDiffer("utf-8", "gbk"));
  EXPECT_FALSE(CXmlDocument::CodePagesDiffer("no-such", "gbk"));
  text::SetAnsiCodePage(1252);
  EXPECT_TRUE(CXmlDocument::CodePagesDiffer("", "gbk"));
  text::SetAnsiCodePage(text::kCpUtf8);
}

// The text mixes characters of 2, 3 and 4 UTF-8 bytes; the 4-byte one becomes a surrogate pair in
// UTF-16.
const std::string kText = "<?xml version=\"1.0\"?>\r\n<r a=\"\xE4\xB8\xAD\">\xE6\x96\x87 &amp; \xF0\x9F\x98\x80"
                          "<![CDATA[\xC3\xA9]]><!-- x --></r>\r\n";
const std::string kGbkText =
    "<?xml version=\"1.0\" encoding=\"GBK\"?><r a=\"\xE4\xB8\xAD\">\xE6\x96\x87\xE5\xAD\x97<b>\xE4\xB8\xAD"
    "\xE6\x96\x87\xE5\xAD\x97</b>\xE5\xAD\x97<c/>\xE4\xB8\xAD\xE6\x96\x87\xE4\xB8\xAD\xE6\x96\x87</r>";

struct StreamCase {
  const char* what;
  std::string bytes;
  std::string text;  // what the document text reads
};

TEST_F(XmlFile, ReadsEveryEncodingThroughAnyWindow) {
  // A UTF-16 file declaring another encoding is still read by its bytes.
  const std::string wrongDecl = "<?xml version=\"1.0\" encoding=\"GB2312\"?><r>\xE4\xB8\xAD</r>";
  // In the nuls case the explicit length of 11 keeps the zero bytes in the string, including the
  // one at the end.
  const std::vector<StreamCase> cases = {
      {"utf-8", kText, kText},
      {"utf-8 with mark", "\xEF\xBB\xBF" + kText, kText},
      {"utf-16le with mark", Utf16(kText, false, true), kText},
      {"utf-16le", Utf16(kText, false, false), kText},
      {"utf-16be with mark", Utf16(kText, true, true), kText},
      {"utf-16be", Utf16(kText, true, false), kText},
      {"declared gbk", Gbk(kGbkText), kGbkText},
      {"declaration differs from the bytes", Utf16(wrongDecl, false, true), wrongDecl},
      {"nuls", std::string("<r>a\0b</r>\0", 11), "<r>ab</r>"},
  };
  for (const StreamCase& c : cases) {
    const std::string path = Put(c.bytes);
    // Windows from 4 to 24 bytes are tried one by one, so that chunk ends fall at many places in
    // the text.
    for (int32_t target = 4; target <= 4096; target = target < 24 ? target + 1 : 8192) {
      CXmlDocument doc;
      xml::CXmlFileMode mode(doc);
      ASSERT_TRUE(mode.OpenRead(path, target)) << c.what;
      // Text cannot be parsed into the document while a file is open on it.
      EXPECT_FALSE(doc.ParseText("<x/>"));
      std::vector<std::pair<int, std::string>> nodes;
      std::string node;
      for (int kind; (kind = mode.ReadNode(node)) != xml::kNodeEnd && nodes.size() < 100;) nodes.emplace_back(kind, node);
      EXPECT_EQ(nodes, NodesInMemory(c.text)) << c.what << ", window " << target;
      EXPECT_TRUE(mode.Close());
    }
  }
}

// A character cut by the chunk's end is left for the next chunk, and the file position stays at
// its start. With E4 B8 inside a 4-byte chunk and AD outside, the text is ab and the position 2.
// In the surrogate case the 4 bytes hold an a and half a pair, so 2 bytes are given back. Bytes
// that are not UTF-8 pass unchanged, with no encoding recorded.
TEST_F(XmlFile, ChunksGiveBackCutCharacters) {
  struct Case {
    const char* what;
    std::string bytes;
    int32_t chunk;
    std::string first;    // text of the first chunk
    int32_t bytesDone;    // file position after it
    std::string records;  // result records of the first chunk
  };
  const std::string gbk = Gbk(kGbkText);
  // A chunk of lead + 1 bytes takes in the first half of this character, so the chunk's text must
  // end at lead.
  const auto lead = static_cast<int32_t>(gbk.find('\xD6'));  // the first double-byte character
  const std::string gbkHead = std::to_string(lead);
  const std::vector<Case> cases = {
      {"utf-8 cut after two bytes", "ab\xE4\xB8\xAD", 4, "ab", 2,
       "<read encoding=\"UTF-8\" length=\"2\"/><converted_to encoding=\"\" length=\"2\"/><utf8_detection/>"},
      {"gbk cut inside a character", gbk, lead + 1, gbk.substr(0, static_cast<size_t>(lead)), lead,
       "<read encoding=\"GBK\" length=\"" + gbkHead + "\"/><converted_to encoding=\"\" length=\"" + gbkHead + "\"/>"},
      {"utf-16be", Utf16("<a>", true, true), 4, "<a", 4,
       "<read encoding=\"UTF-16BE\" length=\"2\"/><endian_swap/><converted_to encoding=\"\" length=\"2\"/>"},
      {"utf-16le cut inside a pair", Utf16("a\xF0\x9F\x98\x80", false, true), 4, "a", 2,
       "<read encoding=\"UTF-16\" length=\"1\"/><converted_to encoding=\"\" length=\"1\"/>"},
      {"nuls between characters", std::string("a\0b\0\0c", 6), 6, "abc", 6,
       "<read encoding=\"UTF-8\" length=\"6\"/><nulls_removed count=\"3\"/><utf8_detection/>"},
      {"not utf-8", "a\xC3(b", 4, "a\xC3(b", 4, "<read encoding=\"\" length=\"4\"/><utf8_detection/>"},
  };
  for (const Case& c : cases) {
    const std::string path = Put(c.bytes);
    CXmlDocument doc;
    xml::CXmlFileMode mode(doc);
    ASSERT_TRUE(mode.OpenRead(path, 4)) << c.what;
    xml::XmlFileBuffer& f = mode.Buffer();
    // Opening may already have passed the byte-order mark, so the bytes done are counted from
    // here.
    const int32_t start = f.nFileByteOffset;
    std::string out;
    f.nFileByteLen = c.chunk;
    ASSERT_TRUE(xml::ReadTextChunk(f, out)) << c.what;
    EXPECT_EQ(out, c.first) << c.what;
    EXPECT_EQ(f.nFileByteOffset - start, c.bytesDone) << c.what;
    EXPECT_EQ(f.strIOResult, c.records) << c.what;
    // Every chunk of a big-endian file is swapped and converted.
    for (int guard = 0; f.nFileByteOffset < f.nFileByteSize && guard < 1000; ++guard) {
      // The size is set again before each call. The guard turns a standstill into a failed check
      // after the loop instead of an endless run.
      f.nFileByteLen = c.chunk;
      ASSERT_TRUE(xml::ReadTextChunk(f, out));
      if (f.nFileFlags & xml::kFileUtf16Be) {
        EXPECT_NE(f.strIOResult.find("<endian_swap/>"), std::string::npos);
        EXPECT_NE(f.strIOResult.find("<converted_to "), std::string::npos);
      }
    }
    EXPECT_EQ(f.nFileByteOffset, f.nFileByteSize) << c.what;
  }
}

TEST_F(XmlFile, CutCharacterAtEveryChunkSize) {
  // Every split point of a GBK and a UTF-8 text: no character is lost or doubled.
  for (const std::string& bytes : {Gbk(kGbkText), kText}) {
    const std::string path = Put(bytes);
    for (int32_t chunk = 4; chunk <= 12; ++chunk) {
      CXmlDocument doc;
      xml::CXmlFileMode mode(doc);
      ASSERT_TRUE(mode.OpenRead(path, 4));
      xml::XmlFileBuffer& f = mode.Buffer();
      std::string all, out;
      for (int guard = 0; f.nFileByteOffset < f.nFileByteSize && guard < 1000; ++guard) {
        f.nFileByteLen = chunk;
        ASSERT_TRUE(xml::ReadTextChunk(f, out));
        all += out;
      }
      EXPECT_EQ(all, bytes == kText ? kText : kGbkText) << "chunk " << chunk;
    }
  }
}

void WriteSample(CXmlDocument& doc) {
  doc.AddElement("root");
  doc.EnterElement();
  for (int i = 0; i < 20; ++i) {
    doc.AddElement("item", "\xE4\xB8\xAD\xE6\x96\x87 <&>");
    // GetPos gives the element just added, so the attribute has to be set before the next one is
    // added.
    doc.SetAttribute(doc.GetPos(), "n", std::to_string(i).c_str());
  }
}

TEST_F(XmlFile, WritesInChunksInTheDeclaredEncoding) {
  const char* decl = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n";
  CXmlDocument memory(decl);
  WriteSample(memory);

  const std::string path = (m_dir / "out.xml").string();
  CXmlDocument doc(decl);
  xml::CXmlFileMode mode(doc);
  ASSERT_TRUE(mode.OpenWrite(path, "", 0, 64));
  WriteSample(doc);
  EXPECT_TRUE(doc.IsWellFormed());
  EXPECT_GT(mode.Buffer().nFileByteOffset, 0);  // flushed on the way, not only at the end
  // Flushed text is dropped from memory, so the document holds less than half of what the
  // unflushed one does.
  EXPECT_LT(doc.GetDoc().size(), memory.GetDoc().size() / 2);
  EXPECT_FALSE(fs::exists(path));
  ASSERT_TRUE(mode.Close()) << doc.GetResult();
  EXPECT_EQ(Slurp(path), Gbk(memory.GetDoc()));
  // One entry is left, the finished file, with no temporary one beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);

  // UTF-16 with its mark, read back through the read-file mode.
  CXmlDocument wide;
  xml::CXmlFileMode wideMode(wide);
  ASSERT_TRUE(wideMode.OpenWrite(path, "", xml::kFileUtf16Be, 32));
  WriteSample(wide);
  ASSERT_TRUE(wideMode.Close());
  CXmlDocument plain;
  WriteSample(plain);
  EXPECT_EQ(Slurp(path), Utf16(plain.GetDoc(), true, true));
  EXPECT_NE(wide.GetResult().find("<endian_swap/>"), std::string::npos);
}

TEST_F(XmlFile, FailedWriteLeavesNoPartialFile) {
  if (fs::exists("/dev/full")) {
    CXmlDocument doc;
    xml::CXmlFileMode mode(doc);
    // The device opens normally but refuses writes with error 28, so the failure has to be
    // reported by Close.
    ASSERT_TRUE(mode.OpenWrite("/dev/full", "", 0, 64));
    WriteSample(doc);
    EXPECT_FALSE(mode.Close());
    EXPECT_NE(doc.GetResult().find("<file_error msg=\"No space left on device\" n=\"28\"/>"), std::string::npos)
        << doc.GetResult();
  }
  // A regular file that cannot be written whole keeps its old content, and nothing is left beside it.
  const std::string path = Put("old", "kept.xml");
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default this signal ends the process; when it is ignored, a write past the limit fails with
  // error 27 instead.
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // The sample is longer than 100 bytes. Just the soft limit is lowered, so it can be raised again
  // afterwards.
  small.rlim_cur = 100;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool closed;
  std::string result;
  {
    CXmlDocument doc;
    xml::CXmlFileMode mode(doc);
    // An assertion that returned from here would leave the limit lowered, so the outcome is kept
    // in variables and checked once the limit and the handler are back.
    const bool opened = mode.OpenWrite(path, "", 0, 64);
    WriteSample(doc);
    closed = opened && mode.Close();
    result = doc.GetResult();
  }
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(closed);
  EXPECT_NE(result.find("<file_error msg=\"File too large\" n=\"27\"/>"), std::string::npos) << result;
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);

  // A mode left without Close discards its file.
  {
    CXmlDocument doc;
    xml::CXmlFileMode mode(doc);
    ASSERT_TRUE(mode.OpenWrite((m_dir / "dropped.xml").string(), "", 0, 64));
    WriteSample(doc);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), 1);
}

}  // namespace
