/*
 * Checks text conversion between UTF-8 and Windows code pages given by number. Strict calls return
 * no value on failure, while lossy ones substitute and go on. The ANSI code page is process-wide
 * state, so the last test puts 65001 back for whatever runs after it.
 */
#include "text/codepage.h"

#include <gtest/gtest.h>

namespace {

const std::string kGbkZhong = "\xD6\xD0";        // 中 in code page 936
const std::string kUtf8Zhong = "\xE4\xB8\xAD";   // 中 in UTF-8

TEST(CodePage, NamesOfWindowsNumbers) {
  EXPECT_EQ(text::IconvName(936), "CP936");
  EXPECT_EQ(text::IconvName(1252), "CP1252");
  EXPECT_EQ(text::IconvName(65001), "UTF-8");
  EXPECT_EQ(text::IconvName(1200), "UTF-16LE");
  EXPECT_EQ(text::IconvName(1201), "UTF-16BE");
  EXPECT_EQ(text::IconvName(4), "");
}

TEST(CodePage, GbkRoundTrip) {
  EXPECT_EQ(text::ToUtf8(kGbkZhong, 936), kUtf8Zhong);
  EXPECT_EQ(text::FromUtf8(kUtf8Zhong, 936), kGbkZhong);
  EXPECT_EQ(text::Convert(kUtf8Zhong, 65001, 1200), std::string("\x2D\x4E", 2));
}

TEST(CodePage, StrictRefusesWhatLossyReplaces) {
  EXPECT_FALSE(text::Convert("\xFF\xFE", 65001, 936).has_value());
  EXPECT_FALSE(text::Convert(kUtf8Zhong, 65001, 1252).has_value());
  EXPECT_EQ(text::ConvertLossy("a" + kUtf8Zhong + "b", 65001, 1252), "a?b");
  // The literal is split because \xFFb would be read as one hex escape. The bad byte becomes EF BF
  // BD, the replacement character.
  EXPECT_EQ(text::ConvertLossy("a\xFF" "b", 65001, 65001), "a\xEF\xBF\xBD" "b");
}

TEST(CodePage, LeadBytesAndCharLength) {
  EXPECT_TRUE(text::IsLeadByte(936, 0x81));
  EXPECT_FALSE(text::IsLeadByte(936, 0x80));
  EXPECT_FALSE(text::IsLeadByte(1252, 0xD6));
  // A trail byte equal to '<' does not start a character of its own.
  const std::string s = "\x81<x";
  EXPECT_EQ(text::CharLength(936, s, 0), 2u);
  // A lead byte with nothing after it counts as one byte, so a walk through the text stays inside
  // it.
  EXPECT_EQ(text::CharLength(936, "\x81", 0), 1u);
}

TEST(CodePage, FileTextIsUtf8WhenValidElseFileCodePage) {
  EXPECT_EQ(text::DecodeFileText("\xEF\xBB\xBF" + kUtf8Zhong, 936), kUtf8Zhong);
  EXPECT_EQ(text::DecodeFileText(kGbkZhong, 936), kUtf8Zhong);
  EXPECT_TRUE(text::IsValidUtf8("plain"));
  EXPECT_FALSE(text::IsValidUtf8("\xED\xA0\x80"));  // a surrogate
  EXPECT_FALSE(text::IsValidUtf8("\xC0\x80"));      // overlong
}

TEST(CodePage, AnsiCodePageIsSettable) {
  EXPECT_EQ(text::AnsiCodePage(), 65001u);
  text::SetAnsiCodePage(936);
  EXPECT_EQ(text::AnsiCodePage(), 936u);
  text::SetAnsiCodePage(65001);
}

}  // namespace
