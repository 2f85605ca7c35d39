#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"
#include "xml/xml_node.h"

namespace {

// Every node of the text as "kind:length", with 'e' after a start tag written as an empty element.
// With `bulk` the text's length is known, as when a document is parsed, and runs are searched in
// bulk; with `names` each start tag's name follows it.
std::string Nodes(const char* text, bool bulk = false, bool names = false) {
  xml::TokenScanner scanner(text, 0, 0);
  if (bulk) scanner.nEnd = static_cast<int32_t>(std::char_traits<char>::length(text));
  xml::NodeRecord node;
  std::string out;
  for (int guard = 0; guard < 100; ++guard) {
    const int kind = xml::ReadNode(scanner, node);
    if (kind == xml::kNodeEnd) break;
    if (!out.empty()) out += ' ';
    out += std::to_string(kind) + ":" + std::to_string(node.nLength);
    if (node.nNodeFlags & xml::kNodeEmptyElement) out += 'e';
    if (names && kind == xml::kNodeStartTag) out += "=" + std::string(scanner.Token());
  }
  return out;
}

struct NodeCase {
  unsigned codePage;
  const char* text;
  const char* nodes;
};

class XmlNodes : public testing::TestWithParam<NodeCase> {
 protected:
  void TearDown() override { text::SetAnsiCodePage(text::kCpUtf8); }
};

TEST_P(XmlNodes, KindsAndExtents) {
  text::SetAnsiCodePage(GetParam().codePage);
  EXPECT_EQ(Nodes(GetParam().text), GetParam().nodes) << GetParam().text;
}

// In x=y/> the slash belongs to the unquoted value, so the node is a plain start tag of 8; a space
// or a quote before the slash makes it an empty element. Malformed markup comes back as kind -1
// with its own length.
INSTANTIATE_TEST_SUITE_P(
    Cases, XmlNodes,
    testing::Values(
        NodeCase{65001, "<?xml v='1'?> <!DOCTYPE r [<!ELEMENT r ANY>]><r/>", "16:13 4:1 64:31 1:4e"},
        NodeCase{65001, "a>b<c>", "2:2 2:1 1:3"},
        NodeCase{65001, "<a x='>' y=\"/>\">t</a >", "1:16 2:1 0:5"},
        NodeCase{65001, "<a x=y/><b x=y /><c x='y'/>", "1:8 1:9e 1:10e"},
        NodeCase{65001, "<!-->--><![CDATA[]>]]><?p ?>", "32:5 2:3 8:14 16:6"},
        NodeCase{65001, "<<a/> <1 ", "-1:1 1:4e 4:1 -1:3"},
        NodeCase{65001, "<a b='", "-1:6"},
        NodeCase{65001, "\r\n\t x", "2:5"},
        // A lead byte takes the next byte with it, whatever it is.
        NodeCase{936, "<r>\x81<\x81&\x81></r>", "1:3 2:6 0:4"},
        NodeCase{936, "<!--\x81-->-->x", "32:11 2:1"},
        NodeCase{936, "<![CDATA[\x81]]>]]>", "8:16"},
        NodeCase{936, "<\x81>a/>", "1:6e"},
        NodeCase{1252, "<r>\x81<x/></r>", "1:3 2:1 1:4e 0:4"}));

// Start tags with attributes and comments are read in bulk when the text's length is known; what
// they read must be what the byte-by-byte reader reads, also where the bulk reader hands back.
struct TagCase {
  const char* text;
  const char* nodes;
};

class XmlTagsInBulk : public testing::TestWithParam<TagCase> {};

TEST_P(XmlTagsInBulk, ReadAsByteByByte) {
  const char* text = GetParam().text;
  EXPECT_EQ(Nodes(text, true, true), GetParam().nodes) << text;
  EXPECT_EQ(Nodes(text, true, true), Nodes(text, false, true)) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, XmlTagsInBulk,
    testing::Values(TagCase{"<a b=\"1\">", "1:9=a"},
                    TagCase{"<a b='x>y' c=\"2\"/>", "1:18e=a"},
                    TagCase{"<a\r\n  b = \"1\"\t c='2' >", "1:22=a"},
                    TagCase{"<a b=\"1\"c=\"2\">", "1:14=a"},
                    TagCase{"<a b=\"\"/><c d=\"<e>\"/>", "1:9e=a 1:12e=c"},
                    TagCase{"<svg:a xmlns:svg=\"u\" svg:b='v'/>", "1:32e=svg:a"},
                    TagCase{"<r><!-- a->b --><x/></r>", "1:3=r 32:13 1:4e=x 0:4"},
                    // Handed back: a slash apart from '>', a value without quotes, a name without a
                    // value, a '<' or a stray quote where a name belongs, an unterminated value.
                    TagCase{"<a b=\"1\" / >", "1:12=a"},
                    TagCase{"<a b=1/><a b=1 />", "1:8=a 1:9e=a"},
                    TagCase{"<a b c=\"1\">", "1:11=a"},
                    TagCase{"<a b=\"1\" <c>", "1:12=a"},
                    TagCase{"<a \"b\">", "1:7=a"},
                    TagCase{"<a b=\"1", "-1:7"}));

}  // namespace
