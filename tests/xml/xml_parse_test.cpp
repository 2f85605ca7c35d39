/*
 * Feeds sound and broken texts to CXmlDocument and compares the well-formed flag, the error
 * records and the element tree that come out. Most cases sit in one table, where every text also
 * goes through CheckTree, since the links must stay consistent even after a syntax error. The
 * separate tests cover matching of end tags in deep nesting, the length limit and attributes of
 * the records, and the size of the element store.
 */
#include <gtest/gtest.h>

#include "xml/xml_document.h"
#include "xml_tree_check.h"

namespace {

// Offsets in `result` count from the start of the text. For an unended start tag, offset2 is one
// past the '<' of the end tag that exposed it, or the text's length if none came. In "<a><b></a>"
// the tag b starts at 3 and "</a>" at 6, which gives 3 and 7.
struct ParseCase {
  const char* text;
  bool wellFormed;
  const char* result;
  const char* tree;
};

class XmlParse : public testing::TestWithParam<ParseCase> {};

// An empty text is not well formed and yet has no record, so the flag and the result are checked
// apart.
TEST_P(XmlParse, WellFormedResultAndTree) {
  const ParseCase& c = GetParam();
  CXmlDocument doc;
  EXPECT_EQ(doc.ParseText(c.text), c.wellFormed);
  EXPECT_EQ(doc.IsWellFormed(), c.wellFormed);
  EXPECT_EQ(doc.GetResult(), c.result);
  EXPECT_EQ(xmltest::Dump(doc), c.tree);
  EXPECT_EQ(xmltest::CheckTree(doc), "");
}

// An element whose end tag is missing keeps no children: they follow it as siblings. In
// "<r><a><b/><c/></r>" the end tag of r passes over a, which leaves r(a!,b,c). An end tag that
// matches no open element is recorded and otherwise ignored.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlParse,
    testing::Values(
        ParseCase{"", false, "", ""},
        ParseCase{"<r><a/><b>t</b></r>", true, "", "r(a,b)"},
        ParseCase{"<?xml version=\"1.0\"?>\r\n<!DOCTYPE r [<!ENTITY e \"x>y\"><!-- c -->]>\r\n<r/>", true, "", "r"},
        ParseCase{"hello", false, "<no_root_element/>", ""},
        ParseCase{"<a/><b/>", false, "<root_has_sibling/>", "a,b"},
        ParseCase{"<a></b></a>", false, "<lone_end_tag tagname=\"b\" offset=\"3\"/>", "a"},
        ParseCase{"</x><a/>", false, "<lone_end_tag tagname=\"x\" offset=\"0\"/>", "a"},
        ParseCase{"<a><b></a>", false, "<unended_start_tag tagname=\"b\" offset=\"3\" offset2=\"7\"/>", "a(b!)"},
        ParseCase{"<r><a><b/><c/></r>", false, "<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"15\"/>",
                  "r(a!,b,c)"},
        ParseCase{"<r><a/><b/>", false,
                  "<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"11\"/><root_has_sibling/>", "r!,a,b"},
        ParseCase{"<r><1/><!x></r>", false, "<first_tag_syntax offset=\"3\"/><exclamation_tag_syntax offset=\"7\"/>",
                  "r"},
        ParseCase{"<r><!-x--></r>", false, "<comment_tag_syntax offset=\"3\"/>", "r"},
        ParseCase{"<r><![X[a]]></r>", false, "<cdata_section_syntax offset=\"3\"/>", "r"},
        ParseCase{"<r><!-- x", false,
                  "<unterminated_tag_syntax type=\"comment\" offset=\"3\"/>"
                  "<unended_start_tag tagname=\"r\" offset=\"0\" offset2=\"9\"/>",
                  "r!"},
        ParseCase{"<r a='1", false,
                  "<unterminated_tag_syntax type=\"start_tag\" offset=\"0\"/><no_root_element/>", ""},
        // An unquoted value may end in a slash; with a space or quotes the slash closes the tag.
        ParseCase{"<r><a x=y/></r>", false, "<unended_start_tag tagname=\"a\" offset=\"3\" offset2=\"12\"/>", "r(a!)"},
        ParseCase{"<r><a x=y /><b x=\"y\"/><c/></r>", true, "", "r(a,b,c)"},
        ParseCase{"<r a=\"x>y\"><b/></r>", true, "", "r(b)"},
        // Only "-->" ends a comment, not a '>' after one dash.
        ParseCase{"<r><!-- a->b --><x/></r>", true, "", "r(x)"},
        ParseCase{"<r><!-- a-><y/> --><x/></r>", true, "", "r(x)"},
        // Names in the end-tag match are exact: a longer or shorter name does not close.
        ParseCase{"<ab><a></ab>", false, "<unended_start_tag tagname=\"a\" offset=\"4\" offset2=\"8\"/>", "ab(a!)"},
        ParseCase{"<r>x<!--<a>--><?p <b>?><![CDATA[<c>]]></r>", true, "", "r"}));

// Open tags past the first few are found by name; the match must be the innermost of that name.
TEST(XmlParse, DeepStraysAndUnclosedTagsKeepEveryElement) {
  std::string text, tree;
  // Names repeat after 20, so e5 is open at depths 5 and 25, and only a search from the innermost
  // tag outwards picks the right one.
  for (int i = 0; i < 40; ++i) text += "<e" + std::to_string(i % 20) + ">";
  text += "</x></e5>";
  CXmlDocument doc(text.c_str());
  EXPECT_EQ(xmltest::CheckTree(doc), "");
  // The second e5 (depth 25) closes; what it held was never closed and follows inside it.
  for (int i = 0; i < 25; ++i) tree += "e" + std::to_string(i % 20) + "!,";
  tree += "e5(";
  // Depths 26 to 39 are e6 to e19, 14 unclosed elements that lie flat inside e5. The 25 outer ones
  // lie flat before it in the same way.
  for (int i = 26; i < 40; ++i) tree += "e" + std::to_string(i % 20) + (i < 39 ? "!," : "!");
  tree += ")";
  EXPECT_EQ(xmltest::Dump(doc), tree);
  // "</x></e5>" is 9 characters long, so the stray tag starts at size - 9. rfind with position 0
  // tests for a prefix: this record must be the first.
  EXPECT_EQ(doc.GetResult().rfind("<lone_end_tag tagname=\"x\" offset=\"" + std::to_string(text.size() - 9) + "\"/>", 0),
            0u)
      << doc.GetResult();

  CXmlDocument folded;
  // Set before parsing, because end tags are matched to start tags during the parse.
  folded.SetOptions(kXmlIgnoreCase);
  std::string nested, closing;
  for (int i = 0; i < 40; ++i) nested += "<Item>";
  for (int i = 0; i < 40; ++i) closing += "</ITEM>";
  EXPECT_TRUE(folded.ParseText(("<r>" + nested + closing + "</R>").c_str())) << folded.GetResult();
}

TEST(XmlParse, ResultRecordsStopPastOneThousandCharacters) {
  std::string text = "<r>";
  // Each stray tag makes a record of 38 to 40 characters, so all hundred would need nearly 4000.
  // The record that crosses 1000 is still written out, hence the upper bound of 1100.
  for (int i = 0; i < 100; ++i) text += "</x>";
  text += "</r>";
  CXmlDocument doc(text.c_str());
  const std::string& result = doc.GetResult();
  EXPECT_GE(result.size(), 1000u);
  EXPECT_LT(result.size(), 1100u);
  // Each record is whole.
  EXPECT_EQ(result.substr(result.size() - 2), "/>");

  // At 990 characters there is still room by the rule, so the record goes in and carries the text
  // past 1000. The second call then adds nothing.
  std::string almost(990, 'x');
  CXmlDocument::AppendResult(almost, "lone_end_tag", "y", 0, 5, -1);
  EXPECT_GT(almost.size(), 1000u);
  std::string full = almost;
  CXmlDocument::AppendResult(full, "lone_end_tag", "z", 0, 6, -1);
  EXPECT_EQ(full, almost);
}

TEST(XmlParse, AppendResultAttributesByFlags) {
  std::string r;
  // The flags decide which attribute the string and the number become: here encoding and length,
  // below msg and n. With kResCount alone the string may be null.
  CXmlDocument::AppendResult(r, "read", "UTF-8", kResEncoding | kResLength, 12, -1);
  CXmlDocument::AppendResult(r, "file_error", "no \"such\" file", kResMsg | kResN, 2, -1);
  CXmlDocument::AppendResult(r, "nulls_removed", nullptr, kResCount, 3, -1);
  EXPECT_EQ(r,
            "<read encoding=\"UTF-8\" length=\"12\"/>"
            "<file_error msg=\"no &quot;such&quot; file\" n=\"2\"/>"
            "<nulls_removed count=\"3\"/>");
  // With kResUpdate the new read record stands first, not after the three records already there.
  CXmlDocument::AppendResult(r, "read", "GBK", kResUpdate | kResEncoding | kResLength, 40, -1);
  EXPECT_EQ(r.substr(0, r.find("/>") + 2), "<read encoding=\"GBK\" length=\"40\"/>");
}

TEST(XmlParse, StoreIsSizedFromTheText) {
  // The two tags take 7 of the 640 characters.
  const std::string text = "<r>" + std::string(640 - 7, 'x') + "</r>";
  ASSERT_EQ(text.size(), 640u);
  CXmlDocument doc(text.c_str());
  // The text holds a single element, so room for 18 must come from its length; an empty document
  // is only promised 8.
  EXPECT_GE(doc.GetElementCapacity(), 18);
  CXmlDocument empty;
  EXPECT_GE(empty.GetElementCapacity(), 8);
  // Record 0 is the holder above the top elements and can be read before any parse. A child index
  // of 0 means there is none.
  EXPECT_EQ(empty.GetElement(0).nLength, 0);
  EXPECT_EQ(empty.GetElement(0).iElemChild, 0);
}

}  // namespace
