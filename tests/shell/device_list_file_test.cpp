#include <sys/stat.h>
#include <fstream>
#include <gtest/gtest.h>

#include <string>

#include "common/temp_folder.h"
#include "shell/device_list.h"
#include "shell/device_list_file.h"
#include "text/codepage.h"

namespace {

constexpr unsigned kGbk = 936;
const std::string kHeaderGbk = text::FromUtf8("设备IP,Device Model,Serial No.,系统版本\r\n", kGbk);

struct Fixture {
  CRowTable rows;
  CDeviceList list{rows};
  Fixture() { list.SetUp(); }
  // Fills the table only and creates no record in the list. Columns 2 and 3 get texts so that a
  // save which wrote them would show up in the bytes.
  void AddRow(const std::string& ip, const std::string& model) {
    const int row = rows.Count();
    rows.Insert(row, ip);
    rows.SetText(row, 1, model);
    rows.SetText(row, 2, "V");
    rows.SetText(row, 3, "SN");
  }
};

TEST(DeviceListFile, SaveWritesHeaderAndAddressModelLinesByteForByte) {
  Fixture f;
  f.AddRow("10.0.0.1", "M1");
  f.AddRow("10.0.0.2", "");
  f.AddRow("10.0.0.3", "型号\nTQ-R");  // a line feed inside a text is dropped
  // In GBK a Chinese character takes two bytes: 6 + 12 + 10 + 8 for the four names, three commas
  // and the line end make 41.
  EXPECT_EQ(kHeaderGbk.size(), 41u);
  EXPECT_EQ(DeviceListFileBytes(f.rows, kGbk),
            kHeaderGbk + "10.0.0.1,M1\r\n10.0.0.2,\r\n10.0.0.3," + text::FromUtf8("型号", kGbk) + "TQ-R\r\n");
}

TEST(DeviceListFile, FieldsThatASpreadsheetWouldRunAreWrittenAsTextAndReadBack) {
  // Only the first character counts, so "TQ-R=1" is written unchanged. "'plain" keeps its own
  // quote when read back, so the reader may drop a quote only in front of one of the risky
  // characters.
  const char* models[] = {"=HYPERLINK(\"x\")", "+1", "-2+3", "@SUM(A1)", "\tTQ", "TQ-R=1", "'plain"};
  for (const char* model : models) {
    SCOPED_TRACE(model);
    Fixture f;
    f.AddRow("10.0.0.1", model);
    const std::string bytes = DeviceListFileBytes(f.rows, kGbk);
    const std::string line = bytes.substr(kHeaderGbk.size());
    const bool risky = std::string("=+-@\t").find(model[0]) != std::string::npos;
    EXPECT_EQ(line, std::string("10.0.0.1,") + (risky ? "'" : "") + model + "\r\n");
    const auto entries = ParseDeviceListFile(bytes, kGbk);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].model, model);
  }
}

TEST(DeviceListFile, SavePathGetsCsvUnlessItHoldsIt) {
  // The test looks for ".csv" anywhere in the path and respects case, so "list.csv.bak" is kept
  // while "LIST.CSV" gets a second ending.
  const std::pair<const char*, const char*> cases[] = {
      {"/d/list", "/d/list.csv"},
      {"/d/list.csv", "/d/list.csv"},
      {"/d/list.csv.bak", "/d/list.csv.bak"},
      {"/d/LIST.CSV", "/d/LIST.CSV.csv"},
  };
  for (const auto& [chosen, saved] : cases) EXPECT_EQ(ListFilePath(chosen), saved) << chosen;
}

TEST(DeviceListFile, ImportReadsWholeLines) {
  const std::string longModel(300, 'M');
  const std::string hugeModel(kMaxImportLineBytes + 100, 'H');
  // Only the first comma separates the fields; later ones belong to the model. A line counts when
  // its first field is an address with no space before it, which also drops the header without
  // special treatment.
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<SListFileEntry> entries;
  } cases[] = {
      {"header and CR LF", kHeaderGbk + "10.0.0.1,M1\r\n10.0.0.2,\r\n", {{"10.0.0.1", "M1"}, {"10.0.0.2", ""}}},
      {"line feeds only, no end", "h,h\n10.0.0.1,M1\n10.0.0.2,M2", {{"10.0.0.1", "M1"}, {"10.0.0.2", "M2"}}},
      {"long line is one entry", "10.0.0.1," + longModel + ",x,y\r\n10.0.0.2,M\r\n",
       {{"10.0.0.1", longModel + ",x,y"}, {"10.0.0.2", "M"}}},
      {"a line past the limit keeps its start and never splits",
       "10.0.0.1," + hugeModel + "\r\n10.0.0.2,M\r\n",
       {{"10.0.0.1", hugeModel.substr(0, kMaxImportLineBytes - 9)}, {"10.0.0.2", "M"}}},
      {"no header: the first line is a device", "10.0.0.1,M1\r\n", {{"10.0.0.1", "M1"}}},
      {"lines without comma or address", "\r\n10.0.0.1\r\nfoo,bar\r\n 10.0.0.3,M\r\n10.0.0.4,M4\r\n",
       {{"10.0.0.4", "M4"}}},
      {"GBK model", "10.0.0.1," + text::FromUtf8("存储", kGbk) + "\r\n", {{"10.0.0.1", "存储"}}},
      {"UTF-8 model", "10.0.0.1,存储\r\n", {{"10.0.0.1", "存储"}}},
      {"empty", "", {}},
      {"header only", kHeaderGbk, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDeviceListFile(c.bytes, kGbk), c.entries) << c.name;
}

TEST(DeviceListFile, ImportTakesTheFirst512AndSkipsListedAddresses) {
  std::string bytes = kHeaderGbk;
  for (int i = 0; i < 600; ++i) bytes += "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ",M\r\n";
  const auto entries = ParseDeviceListFile(bytes, kGbk);
  ASSERT_EQ(entries.size(), kMaxImportEntries);
  // Entry 512 has i = 511, and 511 / 256 = 1 with remainder 255.
  EXPECT_EQ(entries.back().ip, "10.0.1.255");

  Fixture f;
  f.AddRow("10.0.0.9", "old");
  const std::vector<SListFileEntry> file{{"10.0.0.1", "M1"}, {"10.0.0.2", ""}, {"10.0.0.9", "new"}, {"10.0.0.1", "dup"}};
  EXPECT_EQ(f.list.Import(file, "pw"), 2);
  ASSERT_EQ(f.rows.Count(), 4);
  // Each import goes in at row 1, pushing earlier ones down, so the file's order is reversed in
  // the table.
  const std::pair<const char*, const char*> shown[] = {{"10.0.0.2", ""}, {"10.0.0.1", "M1"}, {"10.0.0.9", "old"}};
  for (int r = 1; r < 4; ++r) {
    EXPECT_EQ(f.rows.Text(r, 0), shown[r - 1].first);
    EXPECT_EQ(f.rows.Text(r, 1), shown[r - 1].second);
  }
  EXPECT_EQ(f.rows.Text(1, 2), "Unknown");
  EXPECT_EQ(f.rows.Text(1, 3), "Unknown");
  ASSERT_EQ(f.list.Records().size(), 2u);
  for (const tagAddDevInfo& rec : f.list.Records()) {
    EXPECT_EQ(rec.m_strUser, "power_admin");
    EXPECT_EQ(rec.m_strPassword, "pw");
    EXPECT_EQ(rec.m_nPort, 2001);
    EXPECT_EQ(rec.m_nSource, 1);
  }
}

TEST(DeviceListFile, SaveAndReadOnDisk) {
  CTempFolder dir;
  Fixture f;
  f.AddRow("10.0.0.1", "M1");
  const std::string path = dir.Join("list.csv");
  ASSERT_TRUE(SaveDeviceListFile(path, f.rows, kGbk));
  EXPECT_EQ(CTempFolder::Read(path), kHeaderGbk + "10.0.0.1,M1\r\n");
  std::vector<SListFileEntry> entries;
  ASSERT_EQ(ReadDeviceListFile(path, kGbk, entries), EListFileRead::Read);
  EXPECT_EQ(entries, (std::vector<SListFileEntry>{{"10.0.0.1", "M1"}}));
  EXPECT_FALSE(SaveDeviceListFile(dir.Join("no/such/folder/list.csv"), f.rows, kGbk));
  EXPECT_EQ(ReadDeviceListFile(dir.Join("missing.csv"), kGbk, entries), EListFileRead::CannotOpen);
  EXPECT_TRUE(entries.empty());
}

// Only a regular file of a device list's size is read; a pipe nobody writes to never blocks.
TEST(DeviceListFile, ReadsOnlyARegularFileOfListSize) {
  CTempFolder dir;
  const std::string fifo = dir.Join("list.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string big = dir.Join("big.csv");
  {
    std::ofstream out(big, std::ios::binary);
    const std::string line = "10.0.0.1,M\r\n";
    for (size_t n = 0; n <= kMaxImportFileBytes; n += line.size()) out << line;
  }
  const std::pair<std::string, EListFileRead> cases[] = {
      {fifo, EListFileRead::NotAFile},
      {dir.Path(), EListFileRead::NotAFile},
      {"/dev/zero", EListFileRead::NotAFile},
      {big, EListFileRead::TooLarge},
  };
  for (const auto& [path, result] : cases) {
    std::vector<SListFileEntry> entries{{"x", "y"}};
    EXPECT_EQ(ReadDeviceListFile(path, kGbk, entries), result) << path;
    EXPECT_TRUE(entries.empty()) << path;
  }
}

TEST(DeviceListFile, ImportCountsTheLinesItSkips) {
  std::string past512 = kHeaderGbk;
  for (int i = 0; i < 600; ++i) past512 += "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ",M\r\n";
  const struct {
    const char* name;
    std::string bytes;
    size_t entries, skipped;
  } cases[] = {
      {"header and devices", kHeaderGbk + "10.0.0.1,M1\r\n10.0.0.2,\r\n", 2, 0},
      {"no header", "10.0.0.1,M1\r\n", 1, 0},
      {"blank lines are no skip", kHeaderGbk + "\r\n  \r\n10.0.0.1,M\r\n\r\n", 1, 0},
      {"junk lines", kHeaderGbk + "10.0.0.1\r\nfoo,bar\r\n 10.0.0.3,M\r\n10.0.0.4,M4\r\n", 1, 3},
      {"binary junk", "\x7f" "ELF\x02\x01\n\x01\x02,\x03\nab\xfe\xfe\n", 0, 2},
      {"entries past 512", past512, 512, 88},
  };
  for (const auto& c : cases) {
    size_t skipped = 99;
    EXPECT_EQ(ParseDeviceListFile(c.bytes, kGbk, &skipped).size(), c.entries) << c.name;
    EXPECT_EQ(skipped, c.skipped) << c.name;
  }
}

}  // namespace
