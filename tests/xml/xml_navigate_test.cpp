/*
 * Drives CXmlDocument's cursor over short in-memory texts and checks where each move lands. A
 * parse is followed by ResetPosition, then finds that move forward among siblings, with
 * EnterElement and LeaveElement changing the level. The later groups use that walk to read decoded
 * element text, first in the default code page and then in 936. The code page is process-wide
 * state, so the 936 fixture sets it before each test and puts UTF-8 back afterwards.
 */
#include <gtest/gtest.h>

#include "text/codepage.h"
#include "xml/xml_document.h"

namespace {

const char kReply[] =
    "<SystemResult><progress>100</progress>"
    "<SystemInfo><cpuTestStatus>normal</cpuTestStatus></SystemInfo>"
    "<DiskStatus><diskID>1</diskID><health>98</health></DiskStatus>"
    "<DiskStatus><diskID>2</diskID><health>100</health></DiskStatus>"
    "</SystemResult>";

TEST(XmlNavigate, WalksADetectionReply) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.ParseText(kReply));
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindElement("SystemResult"));
  ASSERT_TRUE(doc.EnterElement());
  // Entering puts the cursor before the first child, not on it, so a find has to come next.
  EXPECT_EQ(doc.GetPos(), 0);
  ASSERT_TRUE(doc.FindElement("progress"));
  EXPECT_EQ(doc.GetElementText(), "100");
  std::vector<std::string> disks;
  // Each find resumes after the current element, so the loop meets disk 1 and then disk 2. This
  // relies on LeaveElement putting the cursor back on the DiskStatus that was entered.
  while (doc.FindElement("DiskStatus")) {
    ASSERT_TRUE(doc.EnterElement());
    std::string line;
    if (doc.FindElement("diskID")) line += doc.GetElementText();
    if (doc.FindElement("health")) line.append(":").append(doc.GetElementText());
    // The only health in this disk is already the current element, so searching on finds nothing.
    // The failed find must not stop LeaveElement from working.
    EXPECT_FALSE(doc.FindElement("health"));
    ASSERT_TRUE(doc.LeaveElement());
    disks.push_back(line);
  }
  EXPECT_EQ(disks, (std::vector<std::string>{"1:98", "2:100"}));
  ASSERT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.GetTagName(), "SystemResult");
  EXPECT_FALSE(doc.LeaveElement());
}

TEST(XmlNavigate, FindChildEnterAndLeave) {
  CXmlDocument doc("<r><y/><x>1</x><x>2</x></r>");
  doc.ResetPosition();
  // With no current element after the reset, the call first steps onto the root r and then
  // searches its children, skipping y.
  ASSERT_TRUE(doc.FindChildElement("x"));
  EXPECT_EQ(doc.GetTagName(doc.GetPos()), "r");
  const int32_t x = doc.GetChildPos();
  EXPECT_EQ(doc.GetElementText(x), "1");
  const int32_t r = doc.GetPos();
  ASSERT_TRUE(doc.EnterElement());
  // Entering shifts the positions down one level: the child becomes the current element and r
  // becomes the parent. Leaving shifts them back, with x kept as the child.
  EXPECT_EQ(doc.GetPos(), x);
  EXPECT_EQ(doc.GetParentPos(), r);
  ASSERT_TRUE(doc.LeaveElement());
  EXPECT_EQ(doc.GetPos(), r);
  EXPECT_EQ(doc.GetChildPos(), x);
  // The child search goes on from the remembered x, so it reaches the second x and then runs out.
  ASSERT_TRUE(doc.FindChildElement("x"));
  EXPECT_EQ(doc.GetElementText(doc.GetChildPos()), "2");
  EXPECT_FALSE(doc.FindChildElement("x"));
  doc.ResetPosition();
  EXPECT_FALSE(doc.EnterElement());
  EXPECT_FALSE(doc.LeaveElement());
}

struct PathCase {
  const char* path;
  bool found;
};

class XmlPaths : public testing::TestWithParam<PathCase> {};

TEST_P(XmlPaths, FindsOnlyExactFirstStepNames) {
  CXmlDocument doc("<root><ab/><a/><b/></root>");
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindElement("root"));
  ASSERT_TRUE(doc.EnterElement());
  EXPECT_EQ(doc.FindElement(GetParam().path), GetParam().found) << GetParam().path;
  // The null and empty paths match any element and have no first letter to compare; building a
  // std::string from null would be undefined.
  if (GetParam().found && GetParam().path && *GetParam().path) {
    EXPECT_EQ(doc.GetTagName().substr(0, 1), std::string(GetParam().path).substr(0, 1));
  }
}

// Only the first step selects an element; the rest of the path just has to be well formed. So a/b
// and a[2] are found although a is empty and occurs once, while a/ and a[ fail on syntax. The name
// must match whole and in case: abc and A find nothing.
INSTANTIATE_TEST_SUITE_P(Cases, XmlPaths,
                         testing::Values(PathCase{nullptr, true}, PathCase{"", true}, PathCase{"a", true},
                                         PathCase{"b", true}, PathCase{"abc", false}, PathCase{"A", false},
                                         PathCase{"a/b", true}, PathCase{"a[2]", true}, PathCase{"a[@x='1']", true},
                                         PathCase{"a/@x", true}, PathCase{"/a", false}, PathCase{"//a", false},
                                         PathCase{"a/", false}, PathCase{"a[", false}, PathCase{"a]", false},
                                         PathCase{"a[@x='1]", false}, PathCase{"a/@x/b", false},
                                         PathCase{"a b", false}, PathCase{"c", false}));

TEST(XmlNavigate, RootWithSiblingIsStillWalked) {
  CXmlDocument doc;
  // A second root makes the result false, but both elements stay in the index and can be walked.
  EXPECT_FALSE(doc.ParseText("<a/><b/>"));
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindElement("a"));
  ASSERT_TRUE(doc.FindElement("b"));
  EXPECT_EQ(doc.GetTagName(), "b");
}

TEST(XmlNavigate, IgnoreCaseOption) {
  CXmlDocument doc;
  doc.SetOptions(kXmlIgnoreCase | kXmlReadFile);
  // SetOptions drops kXmlReadFile: a caller cannot switch that flag on here.
  EXPECT_EQ(doc.GetOptions(), kXmlIgnoreCase);
  EXPECT_TRUE(doc.ParseText("<Root><Item>v</ITEM></root>"));
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindChildElement("ITEM"));
  EXPECT_EQ(doc.GetElementText(doc.GetChildPos()), "v");
}

struct TextCase {
  const char* doc;
  const char* text;
};

class XmlElementText : public testing::TestWithParam<TextCase> {};

TEST_P(XmlElementText, ReadsTheContentOfTheRoot) {
  CXmlDocument doc(GetParam().doc);
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindElement());
  EXPECT_EQ(doc.GetElementText(), GetParam().text) << GetParam().doc;
}

// An element with a child element reads as empty text, as in t<c/>u, but comments, instructions
// and a stray end tag are only skipped. References are decoded once, so &amp;amp; gives &amp;, and
// one that is unknown, unterminated or zero stays as written. CDATA content is joined undecoded: "
// ]]" and "> " meet as " ]]> ".
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlElementText,
    testing::Values(TextCase{"<r>1 &lt; 2</r>", "1 < 2"}, TextCase{"<r><![CDATA[a<b>&amp;]]></r>", "a<b>&amp;"},
                    TextCase{"<r>t<c/>u</r>", ""}, TextCase{"<r></r>", ""}, TextCase{"<r/>", ""},
                    TextCase{"<r>a<!--<x>-->b<?p <y>?>c</r>", "abc"}, TextCase{"<r>a>b</r>", "a>b"},
                    TextCase{"<r>x<![CDATA[ ]]]]><![CDATA[> ]]> y</r>", "x ]]>  y"},
                    TextCase{"<r>&#65;&#x41;&LT;&amp;amp;</r>", "AA<&amp;"},
                    TextCase{"<r>&bogus; &amp &#0; &toolongname;</r>", "&bogus; &amp &#0; &toolongname;"},
                    TextCase{"<r>&eacute;&Eacute;&aacute;&euro;</r>", "\xC3\xA9\xC3\x89\xC3\xA1\xE2\x82\xAC"},
                    TextCase{"<r>a</x>b</r>", "ab"}));

class CodePage936 : public testing::Test {
 protected:
  void SetUp() override { text::SetAnsiCodePage(936); }
  void TearDown() override { text::SetAnsiCodePage(text::kCpUtf8); }
};

TEST_F(CodePage936, TrailBytesAreNeverDelimiters) {
  // 0x81 is a lead byte: its partner '<' or '&' or '>' is part of the character.
  CXmlDocument doc("<r>\x81<\x81&amp;</r>");
  EXPECT_TRUE(doc.IsWellFormed()) << doc.GetResult();
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindElement("r"));
  EXPECT_EQ(doc.GetElementText(), "\x81<\x81&amp;");

  // The > after 0x81 belongs to the name, so the tag ends at the later one. 0xD6 0xD0 is a
  // complete pair, which leaves the & after it free to start a reference.
  CXmlDocument named("<\x81>x a=\"1\">\xD6\xD0&lt;</\x81>x>");
  EXPECT_TRUE(named.IsWellFormed()) << named.GetResult();
  named.ResetPosition();
  ASSERT_TRUE(named.FindElement("\x81>x"));
  EXPECT_EQ(named.GetTagName(), "\x81>x");
  EXPECT_EQ(named.GetElementText(), "\xD6\xD0<");
}

TEST_F(CodePage936, EntitiesBecomeGbkBytes) {
  // Hex 4E2D is decimal 20013, so both references give the same two bytes.
  EXPECT_EQ(CXmlDocument::UnescapeText(0, "&#x4E2D;&#20013;"), "\xD6\xD0\xD6\xD0");
  // The euro sign exists in 936; a character outside it stays a reference.
  EXPECT_EQ(CXmlDocument::UnescapeText(0, "&euro;&#x10400;"), "\x80&#x10400;");
}

}  // namespace
