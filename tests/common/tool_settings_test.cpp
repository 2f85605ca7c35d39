/*
 * Checks that the tool's settings are read from two INI files in a program folder, with defaults
 * for what is missing or unusable. Most tests write the files into a temporary folder, load them
 * through one helper into a fresh record and compare its fields. File text is in a code page, 936
 * unless the file names another, while the record holds UTF-8, so the expected strings differ from
 * the bytes written. The last tests cover saving the download path and the record shared by the
 * whole process.
 */
#include "common/tool_settings.h"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "common/ini_file.h"
#include "common/program_folders.h"
#include "temp_folder.h"

namespace {

using tessaly::SToolSettings;
using Names = std::vector<std::string>;

const std::string kGbkNew = "\xD0\xC2\xBD\xA8";     // 新建 in code page 936
const std::string kUtf8New = "\xE6\x96\xB0\xE5\xBB\xBA";

SToolSettings Loaded(const CTempFolder& dir) {
  SToolSettings s;
  s.m_nVerCountA = 99;  // the loader starts from a clean record
  // Checked on every load through this helper: absent, binary or unreadable files still count as a
  // successful load.
  EXPECT_TRUE(tessaly::LoadToolSettings(s, dir.Path()));
  return s;
}

TEST(ToolSettings, NoFilesGiveTheDefaults) {
  CTempFolder dir;
  const SToolSettings s = Loaded(dir);
  const std::string log_default = tessaly::HomeFolder() + "/新建文件夹";
  EXPECT_EQ(s.m_strPathConfig, dir.Path() + "/PATHCONFIG.INI");
  EXPECT_EQ(s.m_strNewLogPath, log_default);
  EXPECT_EQ(s.m_strDownloadPath, log_default);
  EXPECT_EQ(s.m_strSoftVersion, "");
  EXPECT_EQ(s.m_nForceCount, 0);
  EXPECT_EQ(s.m_nVerCountA, 0);
  EXPECT_TRUE(s.m_arrVerNameA.empty());
  EXPECT_EQ(s.m_nFileCodePage, 936u);
  EXPECT_EQ(s.m_nSdkWaitMinutes, 60);
  EXPECT_EQ(s.m_strAnalyserPath, dir.Path() + "/bin/KeldosAnalysisTool.exe");
  EXPECT_EQ(s.m_strDefaultAnalysisFolder, tessaly::HomeFolder() + "/qzlogdownload");
}

TEST(ToolSettings, ReadsEverySectionOfBothFiles) {
  CTempFolder dir;
  // Section and key names match in any case. Numbers 1 to 3 are looked up: v2 is absent and leaves
  // no gap, and v4 lies past the count. So the count stays 3 while the list has two names, and the
  // count must not be used to index the list.
  dir.Write("UPGRADEVER.INI",
            "[TOTAL_VERA]\r\nnum=3\r\n[VER_NAMEA]\r\nv1=A1\r\nv3=" + kGbkNew + "\r\nv4=beyond\r\n"
            "[total_verb]\r\nNUM=2\r\n[VER_NAMEB]\r\nx1=\r\nX2=B2\r\n");
  dir.Write("PATHCONFIG.INI",
            "[NEWLOGPATH]\r\npath=/logs/" + kGbkNew + "\r\n[DOWNLOADPATH]\r\npath=/down\r\n"
            "[FORCEBEFORJOB]\r\npackages=2\r\np1=a.bin\r\np2=b.bin\r\n[SOFTVERSION]\r\nversion=V2.1\r\n");
  const SToolSettings s = Loaded(dir);
  EXPECT_EQ(s.m_nVerCountA, 3);
  EXPECT_EQ(s.m_arrVerNameA, (Names{"A1", kUtf8New}));
  EXPECT_EQ(s.m_nVerCountB, 2);
  EXPECT_EQ(s.m_arrVerNameB, (Names{"B2"}));
  EXPECT_EQ(s.m_strNewLogPath, "/logs/" + kUtf8New);
  EXPECT_EQ(s.m_strDownloadPath, "/down");
  EXPECT_EQ(s.m_nForceCount, 2);
  EXPECT_EQ(s.m_arrForcePackage, (Names{"a.bin", "b.bin"}));
  EXPECT_EQ(s.m_strSoftVersion, "V2.1");
}

TEST(ToolSettings, CountsAndEmptyValues) {
  const struct {
    const char* what;
    std::string upgradever;
    int count_b;
    Names names_b;
  } cases[] = {
      {"negative count reads no names", "[TOTAL_VERB]\nnum=-1\n[VER_NAMEB]\nx1=a\n", -1, {}},
      {"absent count reads no names", "[VER_NAMEB]\nx1=a\n", 0, {}},
      {"leading zero is another key", "[TOTAL_VERB]\nnum=1\n[VER_NAMEB]\nx01=a\n", 1, {}},
      {"first of a repeated key", "[TOTAL_VERB]\nnum=1\n[VER_NAMEB]\nx1=a\nx1=b\n", 1, {"a"}},
      {"huge count costs nothing", "[TOTAL_VERB]\nnum=2147483647\n[VER_NAMEB]\nx2147483647=z\nx1=a\n", 2147483647,
       {"a", "z"}},
  };
  for (const auto& c : cases) {
    CTempFolder dir;
    dir.Write("UPGRADEVER.INI", c.upgradever);
    const auto start = std::chrono::steady_clock::now();
    const SToolSettings s = Loaded(dir);
    // Trying each number up to 2147483647 would overrun this bound. That row also has x2147483647
    // before x1 in the file yet expects a, z: names are ordered by number, not by position.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.what;
    EXPECT_EQ(s.m_nVerCountB, c.count_b) << c.what;
    EXPECT_EQ(s.m_arrVerNameB, c.names_b) << c.what;
  }
  CTempFolder dir;
  // An empty value and one of blanks only both count as absent.
  dir.Write("PATHCONFIG.INI", "[DOWNLOADPATH]\npath=\n[NEWLOGPATH]\npath=  \n");
  const SToolSettings s = Loaded(dir);
  EXPECT_EQ(s.m_strDownloadPath, tessaly::HomeFolder() + "/新建文件夹");
  EXPECT_EQ(s.m_strNewLogPath, tessaly::HomeFolder() + "/新建文件夹");
}

TEST(ToolSettings, ManyNamesAreReadInOnePass) {
  constexpr int kCount = 60000;
  std::string ini = "[TOTAL_VERA]\nnum=" + std::to_string(kCount) + "\n[VER_NAMEA]\n";
  // Written from the highest number down, so file order is the reverse of the expected one.
  // Sorting keys as text would fail as well, since v10 would come before v2.
  for (int k = kCount; k >= 1; --k) ini += "v" + std::to_string(k) + "=n" + std::to_string(k) + "\n";
  CTempFolder dir;
  dir.Write("UPGRADEVER.INI", ini);
  const SToolSettings s = Loaded(dir);
  ASSERT_EQ(s.m_arrVerNameA.size(), static_cast<size_t>(kCount));
  EXPECT_EQ(s.m_arrVerNameA.front(), "n1");
  EXPECT_EQ(s.m_arrVerNameA.back(), "n" + std::to_string(kCount));
}

TEST(ToolSettings, PortKeysAndTheirCodePage) {
  CTempFolder dir;
  // The code page is named in the same file whose values it decodes, so it must be known before
  // they are converted: byte E9 is é in 1252 but starts a two-byte character in 936. A relative
  // analyser path is joined to the program folder; the absolute one further down is kept as it is.
  dir.Write("PATHCONFIG.INI",
            "[TESSALY]\nFILECODEPAGE=1252\nANALYSER=tools/analyse\nLOGFOLDER=/srv/logs\n"
            "[SOFTVERSION]\nversion=caf\xE9\n");
  SToolSettings s = Loaded(dir);
  EXPECT_EQ(s.m_nFileCodePage, 1252u);
  EXPECT_EQ(s.m_nSdkWaitMinutes, 60);
  EXPECT_EQ(s.m_strSoftVersion, "caf\xC3\xA9");
  EXPECT_EQ(s.m_strAnalyserPath, dir.Path() + "/tools/analyse");
  EXPECT_EQ(s.m_strNewLogPath, "/srv/logs");

  dir.Write("PATHCONFIG.INI", "[TESSALY]\nFILECODEPAGE=4\nANALYSER=/opt/a\n");
  s = Loaded(dir);
  EXPECT_EQ(s.m_nFileCodePage, 936u);  // an unknown code page keeps the default
  EXPECT_EQ(s.m_strAnalyserPath, "/opt/a");

  // How long an SDK upgrade or download may report "still running" before it counts as failed.
  const struct {
    const char* value;
    // 60 doubles as the mark of a refused value: the checks below turn it into the default of each
    // other key, so "0" expects 1800, 128, 512 and 100000. A row with a valid value of 60 would
    // therefore break them.
    int minutes;
  } waits[] = {{"5", 5}, {"1440", 1440}, {"0", 60}, {"-3", 60}, {"x", 60}};
  for (const auto& w : waits) {
    dir.Write("PATHCONFIG.INI", std::string("[TESSALY]\nSDKWAITMINUTES=") + w.value + "\n");
    EXPECT_EQ(Loaded(dir).m_nSdkWaitMinutes, w.minutes) << w.value;
    // The baseline page's wait for a restarted controller, in seconds, follows the same rule.
    dir.Write("PATHCONFIG.INI", std::string("[TESSALY]\nPINGWAITSECONDS=") + w.value + "\n");
    EXPECT_EQ(Loaded(dir).m_nPingWaitSeconds, w.minutes == 60 ? 1800 : w.minutes) << w.value;
    // So do the unpacker's limits, in MiB.
    dir.Write("PATHCONFIG.INI", std::string("[TESSALY]\nUNPACKENTRYMB=") + w.value + "\nUNPACKTOTALMB=" + w.value +
                                    "\nUNPACKENTRIES=" + w.value + "\n");
    EXPECT_EQ(Loaded(dir).m_nUnpackEntryMb, w.minutes == 60 ? 128 : w.minutes) << w.value;
    EXPECT_EQ(Loaded(dir).m_nUnpackTotalMb, w.minutes == 60 ? 512 : w.minutes) << w.value;
    EXPECT_EQ(Loaded(dir).m_nUnpackEntries, w.minutes == 60 ? 100000 : w.minutes) << w.value;
  }
}

TEST(ToolSettings, BadOrUnreadableFilesGiveTheDefaults) {
  std::string binary;
  // 131 is odd, so the pattern runs through all 256 byte values, eight times in 2048 bytes,
  // including NUL, line ends and brackets. It is the same on every run.
  for (int i = 0; i < 2048; ++i) binary += static_cast<char>((i * 131 + 7) & 0xFF);
  CTempFolder dir;
  dir.Write("PATHCONFIG.INI", binary);
  // The header without its closing bracket opens no section, so v1 is not found as a name, while
  // the count read before it stands.
  dir.Write("UPGRADEVER.INI", "[TOTAL_VERA]\nnum=3\n[VER_NAMEA\nv1=x\n");
  SToolSettings s = Loaded(dir);
  EXPECT_EQ(s.m_strSoftVersion, "");
  EXPECT_EQ(s.m_nVerCountA, 3);
  EXPECT_TRUE(s.m_arrVerNameA.empty());

  CTempFolder other;
  // A folder under the file's name exists but cannot be read as a file, unlike the plain absence
  // tested above.
  std::filesystem::create_directory(other.Join("PATHCONFIG.INI"));
  s = Loaded(other);
  EXPECT_EQ(s.m_strDownloadPath, tessaly::HomeFolder() + "/新建文件夹");
}

TEST(ToolSettings, SavedDownloadPathIsLoadedNextRun) {
  CTempFolder dir;
  dir.Write("PATHCONFIG.INI", "[SOFTVERSION]\r\nversion=V1\r\n[DOWNLOADPATH]\r\npath=/old\r\n");
  SToolSettings s = Loaded(dir);
  EXPECT_TRUE(s.SaveDownloadPath("/new/" + kUtf8New));
  EXPECT_EQ(s.m_strDownloadPath, "/new/" + kUtf8New);
  // Only the value changes: the other section, the order and the CRLF line ends stay, and the
  // UTF-8 path goes back into the file's code page.
  EXPECT_EQ(CTempFolder::Read(dir.Join("PATHCONFIG.INI")),
            "[SOFTVERSION]\r\nversion=V1\r\n[DOWNLOADPATH]\r\npath=/new/" + kGbkNew + "\r\n");
  EXPECT_EQ(Loaded(dir).m_strDownloadPath, "/new/" + kUtf8New);

  // A folder that cannot be written keeps the choice for this run.
  SToolSettings lost;
  // The parent folder does not exist, so the write fails; the record must take the new path all
  // the same.
  lost.m_strPathConfig = dir.Join("missing/PATHCONFIG.INI");
  EXPECT_FALSE(lost.SaveDownloadPath("/x"));
  EXPECT_EQ(lost.m_strDownloadPath, "/x");
}

TEST(ToolSettings, GlobalRecordComesFromTessalyHome) {
  CTempFolder dir;
  dir.Write("PATHCONFIG.INI", "[SOFTVERSION]\nversion=home\n");
  ::setenv("TESSALY_HOME", (dir.Path() + "//").c_str(), 1);
  EXPECT_EQ(tessaly::GetProgramFolder(), dir.Path());
  // The first call in the process loads the shared record, so TESSALY_HOME has to be set before
  // it; a test that called this earlier would fix the record to another folder. Later calls return
  // the same pointer and do not see the changed file.
  tessaly::SToolSettings* first = tessaly::GetToolSettings();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->m_strSoftVersion, "home");
  dir.Write("PATHCONFIG.INI", "[SOFTVERSION]\nversion=changed\n");
  EXPECT_EQ(tessaly::GetToolSettings(), first);
  EXPECT_EQ(tessaly::GetToolSettings()->m_strSoftVersion, "home");  // loaded once
  ::unsetenv("TESSALY_HOME");
}

}  // namespace
