/*
 * Edits small documents through AddElement and SetAttribute and compares the new text with exact
 * literals, so that a stray space or line break fails too. Edits change the element index in
 * place, so most tests also walk the links with CheckTree, and the table of add cases compares all
 * records with a fresh parse. A position must be set first by finding and entering an element
 * where a test needs a current one. The last two tests call the static text helpers without a
 * document.
 */
#include <gtest/gtest.h>

#include "xml/xml_document.h"
#include "xml_tree_check.h"

namespace {

TEST(XmlWrite, AddElementToAnEmptyDocument) {
  CXmlDocument doc;
  ASSERT_TRUE(doc.AddElement("a"));
  // Without kAddNoLineBreaks the new element gets a CR LF of its own.
  EXPECT_EQ(doc.GetDoc(), "<a/>\r\n");
  CXmlDocument tight;
  ASSERT_TRUE(tight.AddElement("a", nullptr, kAddNoLineBreaks));
  EXPECT_EQ(tight.GetDoc(), "<a/>");
  ASSERT_TRUE(tight.AddElement("b", "x<y", kAddNoLineBreaks));
  EXPECT_EQ(tight.GetDoc(), "<a/><b>x&lt;y</b>");
  // Read without a position, the text is that of the element just added, and the reference comes
  // back as "<".
  EXPECT_EQ(tight.GetElementText(), "x<y");
  EXPECT_EQ(xmltest::CheckTree(tight), "");
}

// One row of the table: the starting text, the arguments of AddElement and what must come out.
struct AddCase {
  const char* doc;
  const char* name;
  // Null and "" both give an element without content, "<c/>".
  const char* text;
  uint32_t flags;
  const char* result;
  // The expected tree in the notation of Dump, such as "r(p(c),q)".
  const char* tree;
};

class XmlAdd : public testing::TestWithParam<AddCase> {};

// Each case enters the first child of the root, then adds as the flags say: as its child with
// kAddChild, else as its sibling.
TEST_P(XmlAdd, ChangesTextAndIndexAlike) {
  const AddCase& c = GetParam();
  CXmlDocument doc(c.doc);
  doc.ResetPosition();
  ASSERT_TRUE(doc.FindChildElement());
  ASSERT_TRUE(doc.EnterElement());
  ASSERT_TRUE(doc.AddElement(c.name, c.text, c.flags));
  EXPECT_EQ(doc.GetDoc(), c.result);
  EXPECT_EQ(xmltest::Dump(doc), c.tree);
  EXPECT_EQ(xmltest::CheckTree(doc), "");
  // The shifted index must read as a fresh parse of the changed text does.
  CXmlDocument fresh(doc.GetDoc().c_str());
  // Dump shows no offsets and CheckTree only tests consistency, so this catches lengths that are
  // plausible but wrong.
  EXPECT_EQ(xmltest::Records(doc), xmltest::Records(fresh));
}

// With kAddChild an empty "<p/>" has to open into a start and an end tag. Where a line break
// already follows "<p/>", just one more is added, after the new element.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlAdd,
    testing::Values(
        AddCase{"<r><p/><q>1</q></r>", "c", "t", kAddChild | kAddNoLineBreaks, "<r><p><c>t</c></p><q>1</q></r>",
                "r(p(c),q)"},
        AddCase{"<r><p/><q>1</q></r>", "c", "", kAddChild, "<r><p>\r\n<c/>\r\n</p><q>1</q></r>", "r(p(c),q)"},
        AddCase{"<r><p></p><q/></r>", "c", nullptr, kAddChild, "<r><p>\r\n<c/>\r\n</p><q/></r>", "r(p(c),q)"},
        AddCase{"<r><p/>\r\n<q/></r>", "n", "&amp;", kAddKeepReferences, "<r><p/>\r\n<n>&amp;</n>\r\n<q/></r>",
                "r(p,n,q)"},
        AddCase{"<r><p/><q/></r>", "n", "a", kAddBefore | kAddNoLineBreaks, "<r><n>a</n><p/><q/></r>", "r(n,p,q)"},
        AddCase{"<r><p/><q/></r>", "n", "]]>", kAddCdata | kAddNoLineBreaks,
                "<r><p/><n><![CDATA[]]]]><![CDATA[>]]></n><q/></r>", "r(p,n,q)"},
        AddCase{"<r><p/><q/></r>", "n", nullptr, kAddSpaceBeforeSlash | kAddNoLineBreaks, "<r><p/><n /><q/></r>",
                "r(p,n,q)"}));

TEST(XmlWrite, AddElementRefusals) {
  CXmlDocument doc("<r/>");
  EXPECT_FALSE(doc.AddElement("c", nullptr, kAddChild));  // no current element
  EXPECT_FALSE(doc.AddElement("c", "text", kAddNoEndTag));
  EXPECT_FALSE(doc.AddElement(nullptr));
  EXPECT_FALSE(doc.AddElement(""));
  // An end tag of 1,024 characters does not fit its packed length.
  EXPECT_FALSE(doc.AddElement(std::string(1021, 'n').c_str(), "t"));
  // A refused call leaves the text as it was.
  EXPECT_EQ(doc.GetDoc(), "<r/>");
  // 1,020 characters plus "</" and ">" make 1,023, which still fits.
  EXPECT_TRUE(doc.AddElement(std::string(1020, 'n').c_str(), "t"));
}

TEST(XmlWrite, SetAttributeReplacesInPlaceOrAppends) {
  CXmlDocument doc("<r><a x='1' y=\"2\"/><b k>v</b><c/></r>");
  doc.ResetPosition();
  EXPECT_FALSE(doc.SetAttribute(1, "x", "1"));  // no element is current
  ASSERT_TRUE(doc.FindChildElement("a"));
  ASSERT_TRUE(doc.EnterElement());
  const int32_t a = doc.GetPos();
  EXPECT_TRUE(doc.SetAttribute(a, "x", "<\"'&>"));
  EXPECT_TRUE(doc.SetAttribute(a, "z", "3"));
  ASSERT_TRUE(doc.FindElement("b"));
  EXPECT_TRUE(doc.SetAttribute(doc.GetPos(), "k", "w"));
  EXPECT_TRUE(doc.SetAttribute("n", -5));
  // Replaced values come out in double quotes whatever the old ones were, and the bare k gains a
  // value.
  EXPECT_EQ(doc.GetDoc(),
            "<r><a x=\"&lt;&quot;&apos;&amp;&gt;\" y=\"2\" z=\"3\"/><b k=\"w\" n=\"-5\">v</b><c/></r>");
  EXPECT_EQ(doc.GetElementText(doc.GetPos()), "v");
  EXPECT_EQ(xmltest::CheckTree(doc), "");
  // The start of c has moved from offset 29 to 70, so finding it shows that later records were
  // shifted.
  ASSERT_TRUE(doc.FindElement("c"));
  EXPECT_EQ(doc.GetTagName(), "c");
}

TEST(XmlWrite, EscapeTextModes) {
  EXPECT_EQ(CXmlDocument::EscapeText("a&b<c>\"'", 0), "a&amp;b&lt;c&gt;\"'");
  EXPECT_EQ(CXmlDocument::EscapeText("\"'", kAddEscapeQuotes), "&quot;&apos;");
  // "&x " and "&;" are no complete references, so their ampersands are escaped.
  EXPECT_EQ(CXmlDocument::EscapeText("&amp;&#65;&x &;", kAddKeepReferences), "&amp;&#65;&amp;x &amp;;");
  EXPECT_EQ(CXmlDocument::EscapeText(nullptr, 0), "");
}

TEST(XmlWrite, WrapCdataSplitsTheEndMarker) {
  // The cut falls between "]]" and ">", so neither section holds the end marker.
  EXPECT_EQ(CXmlDocument::WrapCdata("a]]>b"), "<![CDATA[a]]]]><![CDATA[>b]]>");
  EXPECT_EQ(CXmlDocument::WrapCdata(""), "<![CDATA[]]>");
}

}  // namespace
