// The summary's cells from small trees made here, and the bytes of the files it writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/clock.h"
#include "common/temp_folder.h"
#include "pages/device_log_summary.h"
#include "pages/log_tree_text.h"

namespace {

namespace fs = std::filesystem;

// The cells of a tree without any file, one per group of columns read from one file.
const std::vector<std::string> kMissing = {
    " ,",                 // 1 ifconfig
    " , , ,",             // 2-4 global.php
    " ,",                 // 5 all_version
    " ,",                 // 6 sys_id
    " ,",                 // 7 fdisk
    " ,",                 // 8 disk_smart_log_bak
    "UNKNOWN,UNKNOWN,",   // 9-10 burntestdisk.log
    "UNKNOWN,",           // 11 mdstat
    "UNKNOWN,",           // 12 spare.conf
    "UNKNOWN,",           // 13 disk_sleep_status.conf
    "UNKNOWN,",           // 14 global_var.php
    "UNKNOWN,UNKNOWN,",   // 15-16 top
    "无 ,\n",             // 17 ifcfg-bond entries
};

// Builds the row expected when a single file is present: the placeholders of kMissing joined in
// column order, with one group replaced by cells. The group is an index from 0 into kMissing, not
// a column number, so group 1 covers columns 2-4. An index past the end, such as kMissing.size(),
// replaces nothing and gives the row of an empty tree.
std::string LineWith(size_t group, const std::string& cells) {
  std::string line;
  for (size_t g = 0; g < kMissing.size(); ++g) line += g == group ? cells : kMissing[g];
  return line;
}

// One file's content and the cells it must produce. The cells string carries its own commas,
// because a group may span several columns.
struct SCellCase {
  const char* file;  // below manipulate.log
  std::string content;
  size_t group;
  std::string cells;
};

class LogSummaryTest : public ::testing::Test {
 protected:
  // Only names the folder. The tree appears with the first Put or with create_directories, so a
  // test can also leave it out. The trailing slash is part of the value: Put and the tests append
  // names straight to it.
  std::string Device(const std::string& name = "maintain_10.0.0.1.log") { return m_tmp.Join(name) + "/"; }
  // Strips the temporary folder and its separator from the device path, since m_tmp.Write takes a
  // path relative to that folder. The device must therefore come from Device(); another path would
  // be cut in the wrong place.
  void Put(const std::string& device, const std::string& relative, const std::string& bytes) {
    m_tmp.Write(device.substr(m_tmp.Path().size() + 1) + "manipulate.log/" + relative, bytes);
  }
  CTempFolder m_tmp;
  // Passed to SummarizeDeviceLog in place of a real clock, so that its pauses can be read back.
  tessaly::CTestClock m_clock;
};

TEST_F(LogSummaryTest, EachColumnRuleTurnsItsFileIntoItsCells) {
  const SCellCase cases[] = {
      {"ifconfig", "eth0 Link\n  inet addr:10.1.2.3  Bcast:10.1.2.255\n  inet addr:9.9.9.9\n", 0, "10.1.2.3,"},
      {"ifconfig", "  inet addr:10.1.x.3\n", 0, "10.1.0.0,"},
      {"ifconfig", "lo\n", 0, ","},
      {"keldoslog/sysinfo/global.php", "<?php\n$model = \"QVX-3100\";\n$version = \"V2.1\";\n$use_enclosure = 2;\n",
       1, "QVX-3100,V2.1,2,"},
      {"keldoslog/sysinfo/global.php", "$use_enclosure=;\n$model = \"open\n", 1, "open,,0,"},
      {"all_version", "kernel 3.0\nQVX: build Keldos 7.2.1 x64\n", 2, "Keldos 7.2.1 x64 ,"},
      {"all_version", "Keldos QVX: 1\n", 2, " ,"},
      {"sys_id", "SN12345\nsecond\n", 3, "SN12345,"},
      {"sys_id", "", 3, ","},
      {"sys_id", "ABC123\r\nsecond\r\n", 3, "ABC123,"},  // CR LF files: the CR is no part of the cell
      {"fdisk", "Disk /dev/sda: 2000 GB\nDisk /dev/sdb: 2000 GB\nDisk /dev/md0\n", 4, "2,"},
      {"keldoslog/log/disk_smart_log_bak", "x>>==ST2000, DM001]tail\n>>==WD4000 , X\nnone\n", 5,
       "ST2000: DM001]；WD4000 : X；,"},
      {"keldoslog/log/QzBurn/burntestdisk.log",
       "[Grade] 1 [model.sn] Z1A\n[Grade]2 [model.sn] Z1A\n[Grade] 2 [model.sn] Y2B x\nno grade [model.sn] Q\n", 6,
       "Z1A :bad disk ;Y2B :warning disk ; ,2,"},
      {"keldoslog/log/QzBurn/burntestdisk.log", "[Grade] 2 [model.sn] K9\n[Grade] 1 no serial\n", 6,
       "K9 :warning disk ; ,1,"},
      {"keldoslog/log/QzBurn/burntestdisk.log", "[Grade] 0 [model.sn] OK1\n[Grade] 3\n", 6, "磁盘正常, 0,"},
      {"mdstat", "Personalities : [raid1]\nmd0 : active raid1 sdb1[1] sda1[0]\nmd\n", 7,
       "active raid1 sdb1[1] sda1[0]；； ,"},
      {"mdstat", "Personalities : [raid1]\n", 7, "无RAID ,"},
      {"keldoslog/config/spare.conf", "sdc,global\nsdd,md0,x\n", 8, "sdc:global；sdd:md0,x； ,"},
      {"keldoslog/config/spare.conf", "none\n", 8, "none；无热备盘 ,"},
      {"keldoslog/config/spare.conf", "sdc,global\r\nsdd\r\r\n", 8, "sdc:global；sdd\r； ,"},
      {"keldoslog/config/spare.conf", "", 8, "无热备盘 ,"},
      {"keldoslog/config/disk_sleep_status.conf", "1\n0\n7\n", 9, "开启关闭,"},
      {"keldoslog/sysinfo/global_var.php", "$POWER_STATUS = 1; $FAN_STATUS=0;\nRAID_STATUS =3\nDISK_STATUS\n", 10,
       " 电源异常； 阵列异常； ,"},
      {"top",
       "top - 10:00\nCpu(s):  1.0%us,  0.5%sy, 97.9%id, 10.3%wa\nKiB Mem:  100 total, 50 used\n"
       "%Cpu(s):  2.0 us,  0.0 wa\nKiB Mem:  999 total\n",
       11, "Cpu(s):  1.0%us   0.5%sy  97.9%id  10.3%wa & Mem:  100 total  50 used ,10.3% ;0.0% ; ,"},
  };
  for (const SCellCase& c : cases) {
    CTempFolder tree;
    const std::string device = tree.Join("d") + "/";
    tree.Write(std::string("d/manipulate.log/") + c.file, c.content);
    EXPECT_EQ(BuildDeviceSummary(device, 936).m_strLine, LineWith(c.group, c.cells)) << c.file << ": " << c.content;
  }
}

// The entry bond7 is absent from the result because the search does not descend into folders, and
// eth0 because its name lacks the bond prefix.
TEST_F(LogSummaryTest, BondEntriesOfTheTreeFolderOnly) {
  const std::string device = Device();
  Put(device, "ifcfg-bond1", "");
  Put(device, "ifcfg-bondx", "");
  Put(device, "ifcfg-bond0/ifcfg-bond7", "");  // a folder, and a file inside it
  Put(device, "ifcfg-eth0", "");
  std::string line;
  EXPECT_EQ(ReadBondConfig(line, device), 0);
  // This cell closes the row, which is why it ends with a comma and a line feed like the last
  // entry of kMissing.
  EXPECT_EQ(line, "bond1 bond0  ,\n");
}

TEST_F(LogSummaryTest, ATreeWithoutFilesGivesThePlaceholdersInTheirColumns) {
  const std::string device = Device();
  fs::create_directories(device + "manipulate.log");
  const SDeviceSummary summary = BuildDeviceSummary(device, 936);
  // An index equal to the number of groups matches none of them, so this is the row of
  // placeholders alone.
  EXPECT_EQ(summary.m_strLine, LineWith(kMissing.size(), ""));
  // One comma closes each of the 17 columns. A placeholder with a comma too many or too few would
  // shift the columns after it.
  EXPECT_EQ(std::count(summary.m_strLine.begin(), summary.m_strLine.end(), ','), 17);
  EXPECT_EQ(summary.m_strText, "");
}

TEST_F(LogSummaryTest, TwoDevicesGiveHeaderLineHeaderLineInTheFileCodePage) {
  const std::string a = Device("maintain_10.0.0.1.log"), b = Device("maintain_10.0.0.15.log");
  Put(a, "keldoslog/sysinfo/global.php", "$model = \"型号A\";\n$version = \"V1\";\n");
  Put(a, "sys_id", "SN-A\n");
  fs::create_directories(b + "manipulate.log");
  const std::string report = m_tmp.Write("maintain_10.0.0.1.log/maintain_10.0.0.1.log.txt", "问题：风扇\n");
  const std::string results = m_tmp.Join("results");
  fs::create_directories(results);
  EXPECT_EQ(SummarizeDeviceLog(a, results, {936, &m_clock}), 0);
  // The second device is given without its trailing slash, so both spellings of the folder must
  // work.
  EXPECT_EQ(SummarizeDeviceLog(b.substr(0, b.size() - 1), results, {936, &m_clock}), 0);
  // Each call pauses once for 1000 ms on the clock it is given.
  EXPECT_EQ(m_clock.Pauses(), (std::vector<tessaly::Millis>{tessaly::Millis(1000), tessaly::Millis(1000)}));

  const std::string table = CTempFolder::Read(results + "/Dirode_Result.csv");
  // "设备IP,", "型号A" and "无" in GBK, every line ending CR LF.
  const std::string header = "\xC9\xE8\xB1\xB8IP,";
  ASSERT_EQ(table.compare(0, header.size(), header), 0);
  // The leading " ," is the ifconfig placeholder. The empty cell after V1 comes from a global.php
  // that exists but has no $use_enclosure. The literal is split before the A because a hex escape
  // would otherwise take that letter as one more digit.
  EXPECT_NE(table.find(" ,\xD0\xCD\xBA\xC5" "A,V1,,"), std::string::npos);
  size_t lines = 0, headers = 0;
  for (size_t at = 0; (at = table.find('\n', at)) != std::string::npos; ++at, ++lines) {
    // Protects the at - 1 below: a line feed at offset 0 would make the index wrap around.
    ASSERT_GT(at, 0u);
    EXPECT_EQ(table[at - 1], '\r');
  }
  for (size_t at = 0; (at = table.find(header, at)) != std::string::npos; ++at) ++headers;
  // Each call adds its own header and one row to the same table, so two devices give 2 + 2 lines.
  EXPECT_EQ(lines, 4u);
  EXPECT_EQ(headers, 2u);
  // The row of the empty tree comes last. Its final cell is two GBK bytes, a space and a comma,
  // which with CR LF makes the 6 bytes compared.
  EXPECT_EQ(table.substr(table.size() - 6), "\xCE\xDE ,\r\n");

  // The text file beside the analyser's report, never over it.
  EXPECT_EQ(CTempFolder::Read(a + "maintain_10.0.0.1.log.summary.txt"),
            "\xB2\xFA\xC6\xB7\xD0\xCD\xBA\xC5\xA3\xBA\xD0\xCD\xBA\xC5" "A\r\n"
            "\xCF\xB5\xCD\xB3\xB0\xE6\xB1\xBE\xBA\xC5\xA3\xBA" "V1\r\n");
  // The text file is made even for a tree that has nothing to put into it.
  EXPECT_TRUE(fs::exists(b + "maintain_10.0.0.15.log.summary.txt"));
  EXPECT_EQ(CTempFolder::Read(report), "问题：风扇\n");  // the analyser's report stays its own
}

// Conversion marks in a device's files must reach the cells unchanged. Used as a format string, %s
// or %n would read or write through arguments that do not exist.
TEST_F(LogSummaryTest, DeviceTextsNeverActAsFormats) {
  const std::string device = Device();
  Put(device, "sys_id", "%s%n%d\n");
  Put(device, "top", "Cpu %s%n 1.5 wa\n");
  const std::string line = BuildDeviceSummary(device, 936).m_strLine;
  EXPECT_NE(line.find("%s%n%d,"), std::string::npos);
  // Without a Mem line nothing follows the "& ", yet the wait value 1.5 is still found behind the
  // marks.
  EXPECT_NE(line.find("Cpu %s%n 1.5 wa &  ,1.5% ; ,"), std::string::npos);
}

// A table that cannot be opened stops the run (-4); a text file that cannot be made fails only
// its device.
TEST_F(LogSummaryTest, TableThatCannotBeMadeGivesMinusFourATextFileThatCannotMinusFive) {
  const std::string device = Device();
  fs::create_directories(device + "manipulate.log");
  const std::string results = m_tmp.Join("results");
  EXPECT_EQ(SummarizeDeviceLog(device, results, {936, &m_clock}), -4);  // no result folder
  EXPECT_FALSE(fs::exists(results));

  fs::create_directories(results);
  const std::string gone = m_tmp.Join("gone") + "/";
  EXPECT_EQ(SummarizeDeviceLog(gone, results, {936, &m_clock}), kSummaryTextFailed);
  EXPECT_EQ(CTempFolder::Read(results + "/Dirode_Result.csv").find('\n'),
            CTempFolder::Read(results + "/Dirode_Result.csv").size() - 1);  // the header alone

  // A link planted under the text file's name is not written through.
  const std::string outside = m_tmp.Write("outside.txt", "keep");
  fs::create_symlink(outside, device + "maintain_10.0.0.1.log.summary.txt");
  EXPECT_EQ(SummarizeDeviceLog(device, results, {936, &m_clock}), kSummaryTextFailed);
  EXPECT_EQ(CTempFolder::Read(outside), "keep");

  // Nor is a folder of that name, as an archive may hold.
  fs::remove(device + "maintain_10.0.0.1.log.summary.txt");
  fs::create_directories(device + "maintain_10.0.0.1.log.summary.txt");
  EXPECT_EQ(SummarizeDeviceLog(device, results, {936, &m_clock}), kSummaryTextFailed);
}

// Peak resident memory since the last reset, in KiB; the reset leaves it at the resident size.
long PeakKb(bool reset = false) {
  if (reset) std::ofstream("/proc/self/clear_refs") << "5";
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// A device file of nothing but line ends, far beyond any real one: read a line at a time into
// bounded cells, it costs the process a small part of its size.
TEST_F(LogSummaryTest, AFileOfLineEndsCostsLittleMemory) {
  const std::string device = Device();
  const std::string spare = device + "manipulate.log/keldoslog/config/spare.conf";
  fs::create_directories(fs::path(spare).parent_path());
  {
    std::ofstream out(spare, std::ios::binary);
    const std::string block(1 << 20, '\n');
    for (int i = 0; i < 8; ++i) out << block;
  }
  const long before = PeakKb(true);
  ASSERT_GT(before, 0);
  const SDeviceSummary summary = BuildDeviceSummary(device, 936);
  const long grown = PeakKb() - before;
  EXPECT_LT(grown, 2 * 1024) << grown << " KiB for a file of 8 MiB";
  EXPECT_LT(summary.m_strLine.size(), 40u * 1024);
  EXPECT_NE(summary.m_strLine.find("；；；"), std::string::npos);
}

TEST(LogTreeText, LongLinesComeInPiecesAndNumbersScanAsTheDevicePrintsThem) {
  const std::string longLine(1500, 'a');
  const std::vector<std::string> lines = SplitLogLines(longLine + "\nb\n\nc", 936);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].size(), kLogLineBytes);
  EXPECT_EQ(lines[1].size(), 1500 - kLogLineBytes);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "c");
  // A line that fills its pieces exactly ends with its last piece: no empty piece follows.
  const struct {
    size_t bytes;
    std::vector<size_t> pieces;
  } bounds[] = {
      {kLogLineBytes - 1, {kLogLineBytes - 1}},
      {kLogLineBytes, {kLogLineBytes}},
      {kLogLineBytes + 1, {kLogLineBytes, 1}},
      {2 * kLogLineBytes, {kLogLineBytes, kLogLineBytes}},
      {5000, {kLogLineBytes, kLogLineBytes, kLogLineBytes, kLogLineBytes, 5000 - 4 * kLogLineBytes}},
  };
  for (const auto& b : bounds) {
    const std::string line(b.bytes, 'q');
    for (const std::string& text : {line + "\n" + "z", line + "\r\n" + "z", line}) {
      std::vector<size_t> sizes;
      for (const std::string& piece : SplitLogLines(text, 936)) sizes.push_back(piece.size());
      std::vector<size_t> want = b.pieces;
      if (text != line) want.push_back(1);  // the "z" line after it
      EXPECT_EQ(sizes, want) << b.bytes << " bytes, " << text.size() - line.size() << " after";
    }
  }
  // Only the CR right before a LF goes; a long line's pieces say that they continue it.
  EXPECT_EQ(SplitLogLines("a\r\nb\r\r\n\r", 936), (std::vector<std::string>{"a", "b\r", "\r"}));
  std::vector<bool> continued;
  ForEachLogLineOf(longLine + "\r\nx", 936, [&continued](const SLogPiece& piece) {
    continued.push_back(piece.continued);
    return true;
  });
  EXPECT_EQ(continued, (std::vector<bool>{false, true, false}));
  // GBK bytes are decoded, a multi-byte character is never cut.
  EXPECT_EQ(SplitLogLines("\xCE\xDE\n", 936), std::vector<std::string>{"无"});
  std::string wide;
  for (int i = 0; i < 400; ++i) wide += "无";
  for (const std::string& piece : SplitLogLines(wide, 936)) EXPECT_EQ(piece.size() % 3, 0u);
  std::string gbk;  // decoded, exactly one piece
  for (size_t i = 0; i < kLogLineBytes / 3; ++i) gbk += "\xCE\xDE";
  EXPECT_EQ(SplitLogLines(gbk + "\r\n", 936), std::vector<std::string>{wide.substr(0, kLogLineBytes)});

  struct {
    const char* text;
    size_t used;
    int value;
  } ints[] = {{" 42x", 3, 42}, {"-7", 2, -7}, {"+", 0, 5}, {"x1", 0, 5}, {"99999999999", 11, 2147483647}};
  for (const auto& c : ints) {
    int v = 5;
    EXPECT_EQ(ScanInt(c.text, v), c.used) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  double d = -1;
  EXPECT_EQ(ScanDecimal(" 0.3%wa", d), 4u);
  EXPECT_DOUBLE_EQ(d, 0.3);
  EXPECT_EQ(ScanDecimal("nan", d), 0u);
  EXPECT_EQ(IntAfterEquals("  =  12;"), 12);
  EXPECT_EQ(IntAfterEquals(" 12"), 0);
}

}  // namespace
