/*
 * Checks how the client library converts between compact text, broken-down time, epoch seconds and
 * display text, and how it writes its log file. The time tests share a fixture that fixes the zone
 * to UTC+8, because the expected seconds depend on it. The log test seeds an old file, writes two
 * entries, closes the log and then reads the file back.
 */
#include <quorvex.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <regex>
#include <sstream>

#include "config.h"
#include "gtest/gtest.h"
#include "log.h"

namespace {

class TimeRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "Asia/Shanghai", 1);
    ::tzset();
  }
};

TEST_F(TimeRecords, CompactTextParses) {
  // The text holds month, day, hour, minute and year, then optional seconds: 052014302017.45 is
  // 2017-05-20 14:30:45. A wrong length zeroes the whole result, while a bad pair such as x0
  // zeroes just its own field.
  struct Case {
    const char* text;
    qztime want;
  } cases[] = {
      {"052014302017", {2017, 5, 20, 14, 30, 0}},
      {"052014302017.45", {2017, 5, 20, 14, 30, 45}},
      {"0520143020", {0, 0, 0, 0, 0, 0}},
      {"0520143020171234", {0, 0, 0, 0, 0, 0}},
      {"05x014302017", {2017, 5, 0, 14, 30, 0}},
  };
  for (const Case& c : cases) {
    const qztime* t = str2qztime(c.text);
    EXPECT_EQ(std::memcmp(t, &c.want, sizeof c.want), 0) << c.text;
  }
  const qztime* z = str2qztime(nullptr);
  EXPECT_EQ(z->year, 0);
}

TEST_F(TimeRecords, SecondsRoundTripAndInterval) {
  const qztime t{2017, 5, 20, 0, 0, 0};
  const int64_t s = qztime2long(&t);
  EXPECT_EQ(s, 1495209600);  // 2017-05-20 00:00 in UTC+8
  const qztime* back = long2qztime(s);
  EXPECT_EQ(std::memcmp(back, &t, sizeof t), 0);
  // Day 0 gives 0 seconds; it does not roll back into April.
  const qztime zero_day{2017, 5, 0, 1, 1, 1};
  EXPECT_EQ(qztime2long(&zero_day), 0);
  const qztime a{2017, 5, 20, 10, 0, 0}, b{2017, 5, 20, 10, 1, 30};
  EXPECT_EQ(getqztimeinterval(a, b), 90);
  EXPECT_EQ(getqztimeinterval(b, a), -90);
  const qztime m13{2017, 13, 1, 0, 0, 0}, jan{2018, 1, 1, 0, 0, 0};
  EXPECT_EQ(qztime2long(&m13), qztime2long(&jan));
}

TEST_F(TimeRecords, DisplayText) {
  const qztime t{2017, 5, 20, 8, 5, 9};
  EXPECT_STREQ(qztime2str(&t), "2017年05月20日 08:05:09");
}

TEST(LibraryLog, LinesAreTimeStampedAndTheFirstLineEmptiesTheFile) {
  const std::string path = qz::state_path("quorvex_log.log");
  {
    std::ofstream old(path);
    old << "left by an earlier process\n";
  }
  qz::log_write("login......\n");
  qz::log_write("file size = %d\n", 42);
  qz::log_close();
  std::ifstream in(path);
  std::stringstream all;
  all << in.rdbuf();
  const std::string text = all.str();
  EXPECT_EQ(text.find("earlier"), std::string::npos);
  // Each entry ends in two line breaks, its own and one added by the log.
  const std::regex line(R"(^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} login\.\.\.\.\.\.\n\n\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} file size = 42\n\n$)");
  EXPECT_TRUE(std::regex_match(text, line)) << text;
}

}  // namespace
