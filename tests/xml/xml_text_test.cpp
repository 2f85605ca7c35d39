/*
 * Exercises the static text helpers of CXmlDocument: decoding references, reading and writing
 * UTF-8, looking up encoding names, and converting between encodings. Most take their input as
 * arguments, but UnescapeText also depends on the process-wide ANSI code page, so a test that
 * changes it restores UTF-8 at the end. Conversions run in two passes, one to measure and one to
 * fill.
 */
#include <gtest/gtest.h>

#include <vector>

#include "text/codepage.h"
#include "xml/xml_document.h"

namespace {

struct UnescapeCase {
  uint32_t options;
  const char* in;
  const char* out;
};

class XmlUnescape : public testing::TestWithParam<UnescapeCase> {};

TEST_P(XmlUnescape, DecodesReferencesAndSpace) {
  EXPECT_EQ(CXmlDocument::UnescapeText(GetParam().options, GetParam().in), GetParam().out) << GetParam().in;
}

// A number that is a surrogate or lies above 0x10FFFF is not a character, so its reference stays
// as written. Digits are read up to the first other character, which is why &#65x; gives A.
// Trimming removes only the outer space, while collapsing also reduces each inner run to one space
// and leaves nothing of a text made of space alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlUnescape,
    testing::Values(UnescapeCase{0, "&#x41;&#65;&lt;", "AA<"}, UnescapeCase{0, "&nbsp;", "\xC2\xA0"},
                    UnescapeCase{0, "&apos;&quot;&AMP;&Amp;", "'\"&&"}, UnescapeCase{0, "&thetasym;", "\xCF\x91"},
                    UnescapeCase{0, "&#x1F600;", "\xF0\x9F\x98\x80"}, UnescapeCase{0, "&#xD800;&#x110000;", "&#xD800;&#x110000;"},
                    UnescapeCase{0, "&#99999999;&#65x;", "&#99999999;A"}, UnescapeCase{0, "&abcdefghij;", "&abcdefghij;"},
                    UnescapeCase{0, "&\xC3\xA9;", "&\xC3\xA9;"}, UnescapeCase{0, " a \t b ", " a \t b "},
                    UnescapeCase{kXmlCollapseSpace, "  two\t  words  ", "two words"},
                    UnescapeCase{kXmlTrimSpace, "  two\t  words  ", "two\t  words"},
                    UnescapeCase{kXmlCollapseSpace, " \r\n ", ""}));

TEST(XmlUnescape, ExplicitLengthStopsThere) {
  // The length cuts the text inside the reference, so the remaining &l is plain text.
  EXPECT_EQ(CXmlDocument::UnescapeText(0, "ab&lt;", 4), "ab&l");
  EXPECT_EQ(CXmlDocument::UnescapeText(0, nullptr), "");
}

TEST(XmlUnescape, NoBreakSpaceInCodePages) {
  text::SetAnsiCodePage(1252);
  // Page 1252 has single bytes for the first two characters but none for 4E2D, which therefore
  // stays a reference.
  EXPECT_EQ(CXmlDocument::UnescapeText(0, "&nbsp;&euro;&#x4E2D;"), "\xA0\x80&#x4E2D;");
  text::SetAnsiCodePage(text::kCpUtf8);
}

TEST(XmlUtf8, DecodeAndEncodeChars) {
  struct Case {
    std::string bytes;
    int32_t code;
    size_t used;
  };
  // On failure the code is -1 and the cursor moves by one byte only. In E4 41 this leaves the A to
  // be read as the next character.
  const std::vector<Case> cases = {
      {"A", 65, 1},           {"\xC3\xA9", 0xE9, 2},  {"\xE4\xB8\xAD", 0x4E2D, 3}, {"\xF0\x9F\x98\x80", 0x1F600, 4},
      {"\xC3", -1, 1},        {"\xE4\x41", -1, 1},    {"\xF8\x80", -1, 1},
  };
  for (const Case& c : cases) {
    const char* cur = c.bytes.data();
    EXPECT_EQ(CXmlDocument::DecodeUtf8Char(c.bytes.data() + c.bytes.size(), cur), c.code) << c.bytes;
    EXPECT_EQ(static_cast<size_t>(cur - c.bytes.data()), c.used) << c.bytes;
    if (c.code >= 0) {
      char buf[4];
      int32_t n = 0;
      CXmlDocument::EncodeUtf8Char(c.code, buf, n);
      EXPECT_EQ(std::string(buf, n), c.bytes);
      int32_t counted = 0;
      // A null buffer only counts, and the count must equal the number of bytes written.
      CXmlDocument::EncodeUtf8Char(c.code, nullptr, counted);
      EXPECT_EQ(counted, n);
    }
  }
}

TEST(XmlUtf8, IsUtf8TextTellsCutFromBad) {
  int32_t mb = 0;
  bool cut = true;
  EXPECT_TRUE(CXmlDocument::IsUtf8Text(8, "a\xC3\xA9\xE4\xB8\xAD", &mb, &cut));
  EXPECT_EQ(mb, 2);
  EXPECT_FALSE(cut);
  // E4 announces three bytes but the text ends after two, so the failure counts as cut: more input
  // could complete it. In E4 41 41 all three bytes are present and wrong, so cut is false.
  EXPECT_FALSE(CXmlDocument::IsUtf8Text(3, "a\xE4\xB8", &mb, &cut));
  EXPECT_TRUE(cut);
  EXPECT_FALSE(CXmlDocument::IsUtf8Text(3, "\xE4\x41\x41", &mb, &cut));
  EXPECT_FALSE(cut);
  // A bad lead byte in the last position is also reported as cut; with another byte after it, it
  // is simply bad.
  EXPECT_FALSE(CXmlDocument::IsUtf8Text(2, "a\xF8", &mb, &cut));
  EXPECT_TRUE(cut);
  EXPECT_FALSE(CXmlDocument::IsUtf8Text(3, "a\xF8" "b", &mb, &cut));
  EXPECT_FALSE(cut);
}

TEST(XmlCodePageNames, LookUp) {
  EXPECT_EQ(CXmlDocument::CodePageFromName("UTF-8"), 65001);
  EXPECT_EQ(CXmlDocument::CodePageFromName("uTf-8"), 65001);
  // Case matters for this name: the two spellings give different numbers, whereas both spellings
  // of UTF-8 above give the same one.
  EXPECT_EQ(CXmlDocument::CodePageFromName("UTF-32"), 65005);
  EXPECT_EQ(CXmlDocument::CodePageFromName("utf-32"), 12000);
  EXPECT_EQ(CXmlDocument::CodePageFromName("GBK"), 936);
  // An empty name gives 0, while an unknown or overlong name gives -1.
  EXPECT_EQ(CXmlDocument::CodePageFromName(""), 0);
  EXPECT_EQ(CXmlDocument::CodePageFromName(std::string(100, 'a').c_str()), -1);
  EXPECT_EQ(CXmlDocument::CodePageFromName("no-such"), -1);
}

// Calls ConvertText with no destination to learn the size, then again to fill a vector of that
// size. T must match the unit of the target encoding, since the count is in those units. conv is a
// copy, so the size set here does not reach the caller's object.
template <typename T>
std::vector<T> Convert(TextConversion conv) {
  const int32_t n = CXmlDocument::ConvertText(conv, nullptr);
  std::vector<T> out(static_cast<size_t>(n));
  conv.nToCount = n;
  EXPECT_EQ(CXmlDocument::ConvertText(conv, out.data()), n);
  return out;
}

TEST(XmlConvert, BetweenUnicodeForms) {
  const std::vector<uint32_t> u32 = {'a', 0x4E2D, 0x1F600};
  TextConversion c32;
  c32.strFromEncoding = "UTF-32";
  c32.pFrom = u32.data();
  // The length counts units of the source encoding, here three 32-bit values, and not bytes.
  c32.nFromLen = 3;
  c32.strToEncoding = "UTF-8";
  const std::vector<char> u8 = Convert<char>(c32);
  EXPECT_EQ(std::string(u8.begin(), u8.end()), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  c32.strToEncoding = "UTF-16";
  // 1F600 lies beyond 16 bits, so three characters become four units, the last two being the pair
  // D83D DE00.
  EXPECT_EQ(Convert<uint16_t>(c32), (std::vector<uint16_t>{'a', 0x4E2D, 0xD83D, 0xDE00}));

  // A surrogate that is not half of a pair becomes '?', and the unit after it is kept.
  const std::vector<uint16_t> u16 = {0xD83D, 0xDE00, 0xD800, 'b', 0xDC00, 'c', 0xD83D};
  TextConversion c16;
  c16.strFromEncoding = "UTF-16";
  c16.pFrom = u16.data();
  c16.nFromLen = static_cast<int32_t>(u16.size());
  c16.strToEncoding = "UTF-32";
  // The final D83D has nothing after it to pair with, so it too becomes a question mark.
  EXPECT_EQ(Convert<uint32_t>(c16), (std::vector<uint32_t>{0x1F600, '?', 'b', '?', 'c', '?'}));

  const std::string bad = "a\xE4\x41";
  TextConversion c8;
  c8.strFromEncoding = "UTF-8";
  c8.pFrom = bad.data();
  c8.nFromLen = 3;
  c8.strToEncoding = "UTF-32";
  // E4 lacks its continuation bytes and is replaced alone; the A behind it is kept.
  EXPECT_EQ(Convert<uint32_t>(c8), (std::vector<uint32_t>{'a', '?', 'A'}));
}

TEST(XmlConvert, CodePagesAndLoss) {
  const std::string utf8 = "a\xE4\xB8\xAD\xC3\xA9";  // a 中 é
  TextConversion c;
  c.strFromEncoding = "UTF-8";
  c.pFrom = utf8.data();
  c.nFromLen = static_cast<int32_t>(utf8.size());
  c.strToEncoding = "GBK";
  std::vector<char> gbk = Convert<char>(c);
  EXPECT_EQ(std::string(gbk.begin(), gbk.end()), "a\xD6\xD0\xA8\xA6");
  EXPECT_EQ(c.nFailedChars, 0);

  c.strToEncoding = "windows-1252";
  // The target has no 4E2D, but a substitute still takes its place, so three characters give three
  // bytes and the loss shows only in nFailedChars.
  EXPECT_EQ(CXmlDocument::ConvertText(c, nullptr), 3);
  EXPECT_NE(c.nFailedChars, 0);
  // A destination never receives more than its size.
  char small[2] = {'x', 'x'};
  c.nToCount = 1;
  EXPECT_EQ(CXmlDocument::ConvertText(c, small), 1);
  EXPECT_EQ(small[0], 'a');
  EXPECT_EQ(small[1], 'x');

  // The ANSI code page (empty name) is UTF-8 in this port; to UTF-16 and back.
  c.strToEncoding = "";
  // c still carries the size 1 from above. The measuring call has no destination and must return
  // the full count regardless.
  const std::vector<char> same = Convert<char>(c);
  EXPECT_EQ(std::string(same.begin(), same.end()), utf8);
  c.strToEncoding = "UTF-16";
  const std::vector<uint16_t> u16 = Convert<uint16_t>(c);
  EXPECT_EQ(u16, (std::vector<uint16_t>{'a', 0x4E2D, 0xE9}));
}

}  // namespace
