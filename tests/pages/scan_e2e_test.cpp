// The program's scan and detection page, inside the main window: the scan package goes to both
// controllers of a simulated dual-controller unit on loopback, and detection runs against two
// devices of the vendor-SDK stand-in, one with a faulty disk.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/packages.h"
#include "fixtures/loopback_block.h"
#include "fixtures/sim_process.h"
#include "res/ids.h"
#include "window_rig.h"

namespace {

namespace fs = std::filesystem;
using tessaly::test::CSimProcess;
using window_rig::PumpUntil;

// The block is a function-local static, so it is built at the first call and every later call
// takes its address from the same one. The test uses 3 and 4 for the unit's controllers, 6 and 7
// for the SDK devices.
std::string Addr(int n) {
  static const fixtures::LoopbackBlock block(85);
  return block.Address(n);
}

// Binary mode keeps the bytes exact for the comparison. A file that cannot be opened reads as an
// empty string, so a missing upload shows up as a mismatch.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Progress is 100 and each unit-level status is normal, so only the disks passed in can make a
// device's line differ.
std::string Result(const std::string& disks) {
  return "<SystemResult version=\"2.0\"><progress>100</progress><SystemInfo>"
         "<cpuFrequecyStatus>normal</cpuFrequecyStatus><cpuTestStatus>normal</cpuTestStatus>"
         "<cpuLinkStatus>normal</cpuLinkStatus><systemCardLinkStatus>normal</systemCardLinkStatus>"
         "<HBAStatus>normal</HBAStatus><factoryCheckStatus>normal</factoryCheckStatus>" +
         disks + "</SystemInfo></SystemResult>";
}

// The id also forms the serial number and the slot: Disk("2", "98", "true") gives SN2 in slot2
// with health 98, which the expected log line repeats.
std::string Disk(const std::string& id, const std::string& health, const std::string& bad) {
  return "<DiskStatus><diskID>" + id + "</diskID><serialNum>SN" + id + "</serialNum><location>slot" + id +
         "</location><health>" + health + "</health><remapSectorNum>0</remapSectorNum>"
         "<FirmwareInformation><version>2</version></FirmwareInformation><isBad>" +
         bad + "</isBad><isDanger>false</isDanger></DiskStatus>";
}

// Two SDK devices; the task ids of the next minutes all answer, since an id is the time's seconds.
std::string SdkDevices(const std::string& sound, const std::string& faulty) {
  const long long now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  std::string sim;
  for (const auto& [ip, reply] : {std::pair{sound, Result(Disk("1", "100", "false"))},
                                  std::pair{faulty, Result(Disk("1", "100", "false") + Disk("2", "98", "true"))}}) {
    sim += "device " + ip + " 8000 admin sdkpass\n";
    sim += "xml PUT /QUARI/ContentMgmt/Cluster/Device/detect => <ResponseStatus/>\n";
    // The replies are fixed before the scan runs, so detection has to start within 180 seconds of
    // this call; the wait for the scan gives up after 60. The 182 seconds covered are fewer than
    // 1000, so no id is written twice for a device.
    for (long long s = now - 2; s < now + 180; ++s) {
      // The id has no leading zeros: second 1700000005 gives "5", not "005".
      const std::string id = std::to_string(s % 1000);
      sim += "xml GET /QUARI/ContentMgmt/Cluster/Device/detect/" + id + "/result => " + reply + "\n";
      sim += "xml DELETE /QUARI/ContentMgmt/Cluster/Device/detect/" + id + " => <ResponseStatus/>\n";
    }
  }
  return sim;
}

TEST(ScanEndToEnd, ScanPackageToAUnitAndDetectionOnSdkDevices) {
  fs::path home;
  // Home asserts inside a helper, which ends only the helper; this wrapper ends the test as well.
  ASSERT_NO_FATAL_FAILURE(window_rig::Home(home));
  std::string bytes;
  // 131 is odd, so the pattern runs through all 256 byte values, zero included, before it repeats:
  // 0, 131, 6, 137 and so on. A transfer that stops at a zero byte or changes line ends would not
  // match.
  for (int i = 0; i < 200000; ++i) bytes += static_cast<char>((i * 131) & 0xFF);
  ASSERT_NO_FATAL_FAILURE(window_rig::WritePackage(tessaly::ScanPackageName(), bytes));

  CSimProcess dual(window_rig::Unit({Addr(3), Addr(4)}, "upload_dir uploads\npeer_query direct\n"));
  if (!dual.Started()) GTEST_SKIP() << dual.Error();

  const std::string sound = Addr(6);
  const std::string faulty = Addr(7);
  const fs::path simFile = home / "ferrolink_sim.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // environment variable names it.
  std::ofstream(simFile, std::ios::binary) << SdkDevices(sound, faulty);
  ::setenv("FERROLINK_SIM", simFile.c_str(), 1);

  window_rig::CMainWindow window;
  ASSERT_TRUE(window.Create());
  CTessalyDlg& dlg = window.dlg;
  ui::CRecordingUiServices& services = window.services;
  // Oldest first; the list shows the newest first: row 1 the unit, rows 2 and 3 the SDK devices.
  ASSERT_EQ(dlg.Devices().ManualAdd({sound, "QMB316", "admin", "sdkpass", 8000}), CDeviceList::AddResult::Added);
  ASSERT_EQ(dlg.Devices().ManualAdd({faulty, "QMB316", "admin", "sdkpass", 8000}), CDeviceList::AddResult::Added);
  ASSERT_EQ(dlg.Devices().ManualAdd({Addr(3), "QMB31X", "power_admin", "simpass", 2001}),
            CDeviceList::AddResult::Added);
  ui::CListView* list = dlg.ListDevice();
  // Three devices and the "Select All" row.
  ASSERT_EQ(list->GetItemCount(), 4);
  window.SelectTab("Scan and Detection");
  CDevScan& page = dlg.DevScanPage();
  ASSERT_FALSE(page.Window()->isHidden());

  // The quick scan of the unit: both controllers get the package byte for byte.
  list->SetCheck(1, true);
  page.Click(res::IDC_BTN_QUICK_SCAN);
  EXPECT_FALSE(page.IsItemEnabled(res::IDC_BTN_QUICK_SCAN));
  // The engine going idle and the button coming back are separate steps, so the wait needs both
  // before the texts are read.
  ASSERT_TRUE(PumpUntil([&] { return !page.Engine().IsBusy() && page.IsItemEnabled(res::IDC_BTN_QUICK_SCAN); }))
      << page.GetItemText(res::IDC_SCAN_STATUS);
  // The summary names the unit once, by the address it was added under, though two controllers
  // were served.
  EXPECT_EQ(page.GetItemText(res::IDC_SCAN_STATUS), "全部升级任务最终结果如下：\r\n" + Addr(3) + "升级成功\r\n");
  for (const std::string& controller : {Addr(3), Addr(4)}) {
    EXPECT_EQ(ReadFile(dual.UploadDir() / controller / tessaly::ScanPackageName()), bytes) << controller;
  }
  EXPECT_TRUE(services.MessageTexts().empty());

  // Detection on the two SDK devices: one line per device, the faulty disk named in its line.
  list->SetCheck(1, false);
  // With the unit's row unchecked, only the two SDK devices take part in detection.
  list->SetCheck(2, true);
  list->SetCheck(3, true);
  page.Click(res::IDC_BTN_LONG_DETECT);
  QCoreApplication::processEvents();
  EXPECT_EQ(page.GetItemText(res::IDC_SCAN_STATUS), "对连接成功的设备开始启动检测...");
  EXPECT_FALSE(page.IsItemEnabled(res::IDC_BTN_LONG_DETECT));
  page.Click(res::IDC_BTN_QUERY_DETECT);
  QCoreApplication::processEvents();
  // The faulty device was added later, so it stands in row 2 and its line comes first. Its sound
  // disk 1 is not mentioned; only disk 2 is.
  EXPECT_EQ(page.GetItemText(res::IDC_SCAN_LOG),
            faulty + ":2 SN2 slot2 健康状态(百分比):98   磁盘为坏盘   \n" + sound + ":正常\n");
  EXPECT_EQ(page.GetItemText(res::IDC_SCAN_STATUS), "设备检测结束...");
  EXPECT_TRUE(page.IsItemEnabled(res::IDC_BTN_LONG_DETECT));
  page.Click(res::IDC_BTN_STOP_DETECT);
  QCoreApplication::processEvents();
  EXPECT_EQ(page.GetItemText(res::IDC_SCAN_LOG), "");
  for (const CScanTask& task : page.Engine().DetectTasks()) EXPECT_EQ(task.m_nStatus, 1) << task.m_strIp;
  EXPECT_TRUE(services.MessageTexts().empty());
  ::unsetenv("FERROLINK_SIM");
}

}  // namespace
