/*
 * Checks the paged element store directly, then the size limits that parsing meets when it records
 * tags and nesting levels. The limit tests pair a text just over the edge with its exact expected
 * record, and CheckTree confirms that the index stays usable after the refusal.
 */
#include <gtest/gtest.h>

#include "xml/element_store.h"
#include "xml/xml_document.h"
#include "xml_tree_check.h"

namespace {

TEST(ElementStore, PagesHoldSixtyFiveThousandRecords) {
  xml::ElementStore store;
  store.Grow(8);
  EXPECT_EQ(store.Capacity(), 8);
  store[7].nStart = 77;
  store.Grow(65536);
  EXPECT_EQ(store.PageCount(), 1);
  EXPECT_EQ(store[7].nStart, 77);
  store[65535].nStart = 5;
  // 98304 is one full page of 65536 plus 32768. Records written earlier must survive each growth.
  store.Grow(98304);
  EXPECT_EQ(store.PageCount(), 2);
  EXPECT_EQ(store.PageSize(0), 65536);
  EXPECT_EQ(store.PageSize(1), 32768);
  store[65536].nStart = 6;
  EXPECT_EQ(store[65535].nStart, 5);
  EXPECT_EQ(&store[65535], &store[0] + 65535);
  // Growth stops one page past the last.
  store.Grow(1 << 20);
  EXPECT_EQ(store.Capacity(), 3 * 65536);
  EXPECT_EQ(store[65536].nStart, 6);
  const xml::ElementStore copy = store;
  EXPECT_EQ(copy[65536].nStart, 6);
  store.Release();
  EXPECT_EQ(store.Capacity(), 0);
}

TEST(XmlLimits, LongStartTagIsRefused) {
  // The markup around the value adds 9 characters, so this tag is 4194313 long. It gets no
  // element, yet b after it is still recorded.
  std::string text = "<r><a v=\"" + std::string(4194304, 'x') + "\"/><b/></r>";
  CXmlDocument doc(text.c_str());
  EXPECT_FALSE(doc.IsWellFormed());
  EXPECT_EQ(doc.GetResult(), "<tag_too_long type=\"start_tag\" offset=\"3\"/>");
  EXPECT_EQ(xmltest::Dump(doc), "r(b)");
  EXPECT_EQ(xmltest::CheckTree(doc), "");
  // One character less fits.
  text = "<r><a v=\"" + std::string(4194303 - 9, 'x') + "\"/></r>";
  CXmlDocument fits(text.c_str());
  EXPECT_TRUE(fits.IsWellFormed()) << fits.GetResult();
  EXPECT_EQ(fits.GetElement(2).StartTagLen(), 4194303);
}

TEST(XmlLimits, LongEndTagIsReported) {
  // The end tag adds 3 characters to the name, giving 1024 here and 1023 with the shorter name,
  // which is the longest that fits. Its offset is 3 for <r> plus 1023 for the start tag.
  const std::string name(1021, 'n');
  CXmlDocument doc(("<r><" + name + "></" + name + "></r>").c_str());
  EXPECT_FALSE(doc.IsWellFormed());
  EXPECT_NE(doc.GetResult().find("<tag_too_long type=\"end_tag\" offset=\"1026\"/>"), std::string::npos)
      << doc.GetResult();
  EXPECT_EQ(xmltest::CheckTree(doc), "");
  const std::string shorter(1020, 'n');
  CXmlDocument fits(("<r><" + shorter + "></" + shorter + "></r>").c_str());
  EXPECT_TRUE(fits.IsWellFormed()) << fits.GetResult();
  EXPECT_EQ(fits.GetElement(2).EndTagLen(), 1023);
}

TEST(XmlLimits, DeepNestingIsReported) {
  const int depth = 65538;
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<a>";
  for (int i = 0; i < depth; ++i) text += "</a>";
  CXmlDocument doc(text.c_str());
  EXPECT_FALSE(doc.IsWellFormed());
  // The two levels too deep are reported; their end tags close them, not the recorded elements.
  EXPECT_EQ(doc.GetResult(),
            "<nesting_too_deep tagname=\"a\" offset=\"196608\"/><nesting_too_deep tagname=\"a\" offset=\"196611\"/>");
  EXPECT_EQ(xmltest::CheckTree(doc), "");
  for (int32_t i = 1; i < doc.GetElementCount(); ++i) ASSERT_LE(doc.GetElement(i).Level(), 0xFFFF);
  // Levels 0 to 65535 are recorded, and slot 0 makes the count one higher.
  EXPECT_EQ(doc.GetElementCount(), 65536 + 1);
  EXPECT_EQ(doc.GetElement(1).nLength, static_cast<int32_t>(text.size()));
  // The deepest recorded element spans three start tags and three end tags, 21 characters, because
  // the two refused levels lie inside it.
  EXPECT_EQ(doc.GetElement(65536).nLength, 3 * 3 + 3 * 4);
}

}  // namespace
