// Three simulated appliances push their maintenance logs through the log-download page; then
// the analysis page, driven by control id, unpacks each with the program's own unpacker and
// writes the summary table of that folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/program_folders.h"
#include "common/temp_folder.h"
#include "fixtures/bound_port.h"
#include "fixtures/loopback_block.h"
#include "fixtures/sim_process.h"
#include "fixtures/tar_builder.h"
#include "res/ids.h"
#include "text/codepage.h"
#include "window_rig.h"

namespace {

namespace fs = std::filesystem;
using tessaly::test::CSimProcess;
using window_rig::PumpUntil;
using window_rig::Unit;

// The block is made on the first call and kept, so Addr(2) is the same address in the device log,
// the simulated unit and the expected table.
std::string Addr(int n) {
  static const fixtures::LoopbackBlock block(87);
  return block.Address(n);
}

// A device's log as the appliance packs it.
std::string DeviceLog(const std::string& ip, int n) {
  // The table is later checked for the address, model and version written here. The ifcfg-bond
  // files are empty, so the bond1 seen in the table comes from the file's name.
  return BuildTarGz({
      {"manipulate.log", "", STarEntry::Folder},
      {"manipulate.log/ifconfig", "eth0\n  inet addr:" + ip + "  Bcast:127.255.255.255\n"},
      {"manipulate.log/keldoslog/sysinfo/global.php", "$model = \"QVX-" + std::to_string(n) + "\";\n$version = \"V7\";\n"},
      {"manipulate.log/sys_id", "SN" + std::to_string(n) + "\n"},
      {"manipulate.log/ifcfg-bond" + std::to_string(n), ""},
  });
}

// The page starts the unpacker from the program folder's bin/.
void InstallUnpacker() {
  fs::create_directories(tessaly::GetProgramFolder() + "/bin");
  fs::copy_file(OSTRELL_PATH, tessaly::GetProgramFolder() + "/bin/ostrell", fs::copy_options::overwrite_existing);
}

TEST(AnalysisEndToEnd, DownloadedArchivesAreSummarisedIntoOneTable) {
  InstallUnpacker();

  const fixtures::BoundPort listenPort = fixtures::BoundPort::ForListener();
  ::setenv("TESSALY_PUSHBACK_PORT", std::to_string(listenPort.port()).c_str(), 1);
  const std::string pushback = "pushback 127.0.0.1:" + std::to_string(listenPort.port()) + "\n";

  CTempFolder work;
  std::vector<std::unique_ptr<CSimProcess>> units;
  for (int n = 1; n <= 3; ++n) {
    const std::string file = work.Write("log" + std::to_string(n) + ".tar.gz", DeviceLog(Addr(n + 1), n));
    units.push_back(std::make_unique<CSimProcess>(Unit({Addr(n + 1)}, pushback + "log_archive " + file + "\n")));
    if (!units.back()->Started()) GTEST_SKIP() << units.back()->Error();
  }

  window_rig::CMainWindow window;
  ASSERT_TRUE(window.Create());
  CTessalyDlg& dlg = window.dlg;
  ui::CRecordingUiServices& services = window.services;
  ASSERT_NO_FATAL_FAILURE(window.AddUnits({Addr(4), Addr(3), Addr(2)}));
  window.CheckRows(0);

  CLogDownDlg& down = dlg.LogDownPage();
  services.QueueFolder(work.Join("downloads"));
  down.Click(res::IDC_BTN_CHOOSE_DOWN_DIR);
  down.Click(res::IDC_BTN_START_DOWNLOAD);
  ASSERT_TRUE(PumpUntil([&] { return !down.Engine().IsBusy() && down.IsItemEnabled(res::IDC_BTN_START_DOWNLOAD); }))
      << down.Engine().Log();
  const std::string dated = dlg.m_strLastLogDir;
  ASSERT_FALSE(dated.empty());

  CFileAnalysis& page = dlg.FileAnalysisPage();
  page.Type(res::IDC_LOG_DIR, dated);
  ASSERT_EQ(page.LogList().Entries().size(), 3u) << down.Engine().Log();
  page.Click(res::IDC_CHECK_SELECT_ALL_LOGS);
  page.Click(res::IDC_BTN_START_SUMMARY);
  ASSERT_TRUE(PumpUntil([&] { return !page.Engine().IsBusy() && page.IsItemEnabled(res::IDC_BTN_START_SUMMARY); }));
  EXPECT_EQ(page.GetItemText(res::IDC_SUMMARY_STATUS), "信息收集全部完成，请到日志所在文件夹中查看结果。");

  std::vector<fs::path> results;
  for (const auto& e : fs::directory_iterator(dated)) {
    if (e.is_directory() && e.path().filename().string().find("_Dirode_Result") != std::string::npos)
      results.push_back(e.path());
  }
  ASSERT_EQ(results.size(), 1u);
  const std::string table = text::ToUtf8(CTempFolder::Read(results[0].string() + "/Dirode_Result.csv"), 936);
  for (int n = 1; n <= 3; ++n) {
    const std::string line = Addr(n + 1) + ",QVX-" + std::to_string(n) + ",V7,,";
    EXPECT_NE(table.find("\r\n" + line), std::string::npos) << line << "\n" << table;
    EXPECT_NE(table.find("bond" + std::to_string(n) + "  ,\r\n"), std::string::npos);
    const std::string device = dated + "/maintain_" + Addr(n + 1) + ".log";
    EXPECT_TRUE(fs::exists(device + "/maintain_" + Addr(n + 1) + ".log.summary.txt"));
  }
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 6);
  EXPECT_TRUE(services.MessageTexts().empty());
}

// A log folder beside earlier work: archives whose name leaves no folder of their own are refused
// and the folder's other folders and tables stay whole; each archive keeps its line.
TEST(AnalysisEndToEnd, ArchivesWithoutADeviceNameTouchNothingOfTheLogFolder) {
  InstallUnpacker();
  CTempFolder work;
  const std::string logs = work.Join("logs");
  const std::vector<std::string> kept = {
      work.Write("logs/maintain_127.0.0.5.log/manipulate.log/sys_id", "SN5\n"),
      work.Write("logs/20160101_000000_Dirode_Result/Dirode_Result.csv", "earlier table\r\n"),
      work.Write("logs/own/notes.txt", "the engineer's\n"),
      work.Write("logs/y.tar.gz/notes.txt", "kept\n"),
  };
  for (const char* name : {".tar.gz", "..tar.gz", "own.tar.gz", "maintain_127.0.0.9.log.tar.gz"})
    work.Write(std::string("logs/") + name, DeviceLog("127.0.0.9", 9));

  window_rig::CMainWindow window;
  ASSERT_TRUE(window.Create());
  CFileAnalysis& page = window.dlg.FileAnalysisPage();
  page.Type(res::IDC_LOG_DIR, logs);
  ASSERT_EQ(page.LogList().Entries().size(), 4u);
  page.Click(res::IDC_CHECK_SELECT_ALL_LOGS);
  page.Click(res::IDC_BTN_START_SUMMARY);
  ASSERT_TRUE(PumpUntil([&] { return !page.Engine().IsBusy() && page.IsItemEnabled(res::IDC_BTN_START_SUMMARY); }));
  // The engineer's own folder is no earlier unpack: the unpacker leaves it and says why.
  const std::string result = page.GetItemText(res::IDC_ANALYSE_RESULT);
  for (const std::string line : {"..tar.gz文件名中没有设备名，不予处理\r\n.tar.gz文件名中没有设备名，不予处理\r\n",
                                 "\r\nmaintain_127.0.0.9.log.tar.gz信息摘录完成\r\nown.tar.gz解压失败：ostrell: "})
    EXPECT_NE(result.find(line), std::string::npos) << result;
  EXPECT_EQ(std::count(result.begin(), result.end(), '\n'), 4) << result;
  EXPECT_EQ(page.GetItemText(res::IDC_SUMMARY_STATUS), "信息收集结束，3个日志未能摘录");
  for (const std::string& file : kept) EXPECT_TRUE(fs::exists(file)) << file;
  EXPECT_FALSE(fs::exists(logs + "/manipulate.log"));
  EXPECT_FALSE(fs::exists(work.Join("manipulate.log")));
  EXPECT_TRUE(fs::exists(logs + "/maintain_127.0.0.9.log/manipulate.log/sys_id"));
}

}  // namespace
