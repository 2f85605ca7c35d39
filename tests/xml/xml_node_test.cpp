/*
 * Splits text into nodes with xml::ReadNode and compares the sequence of kinds and lengths with a
 * compact string. The scanner carries the read position from one call to the next, and the lengths
 * show that no character is lost between nodes. The code page is set before scanning because it
 * decides which bytes pair up.
 */
#include <gtest/gtest.h>

#include <string>

#include "text/codepage.h"
#include "xml/xml_node.h"

namespace {

// Every node of the text as "kind:length", with 'e' after a start tag written as an empty element.
std::string Nodes(const char* text) {
  xml::TokenScanner scanner(text, 0, 0);
  xml::NodeRecord node;
  std::string out;
  // The bound ends the loop even if a scanner stopped advancing, so that shows up as a mismatch
  // and not a hang.
  for (int guard = 0; guard < 100; ++guard) {
    const int kind = xml::ReadNode(scanner, node);
    if (kind == xml::kNodeEnd) break;
    if (!out.empty()) out += ' ';
    out += std::to_string(kind) + ":" + std::to_string(node.nLength);
    if (node.nNodeFlags & xml::kNodeEmptyElement) out += 'e';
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

}  // namespace
