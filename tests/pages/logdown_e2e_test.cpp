// The program's log-download page, inside the main window, gets the maintenance logs of
// simulated appliances on loopback through the real push-back listener: a single controller, a
// dual-controller unit, one whose push never comes, and an address where nothing listens.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "common/ini_file.h"
#include "common/program_folders.h"
#include "common/temp_folder.h"
#include "fixtures/bound_port.h"
#include "fixtures/loopback_block.h"
#include "fixtures/sim_process.h"
#include "res/ids.h"
#include "window_rig.h"

namespace {

namespace fs = std::filesystem;
using tessaly::test::CSimProcess;
using window_rig::PumpUntil;
using window_rig::Unit;

// The appliances sit on the fixed device port of the records, in a block of 127.83.*.* of this
// program's own.
std::string Addr(int n) {
  static const fixtures::LoopbackBlock block(83);
  return block.Address(n);
}

std::string Archive(char seed) {
  std::string bytes;
  for (int i = 0; i < 70000; ++i) bytes += static_cast<char>((i * 31 + seed) % 256);  // zeros among them
  return bytes;
}

TEST(LogDownEndToEnd, ArchivesLandInTheDatedFolderByteForByte) {
  // The listener takes this port when the page starts it; the appliances are told it now.
  const fixtures::BoundPort listenPort = fixtures::BoundPort::ForListener();
  ::setenv("TESSALY_PUSHBACK_PORT", std::to_string(listenPort.port()).c_str(), 1);
  const fixtures::BoundPort nowhere = fixtures::BoundPort::Refusing();
  const std::string pushback = "pushback 127.0.0.1:" + std::to_string(listenPort.port()) + "\n";

  CTempFolder work;
  const std::string archiveA = Archive('a'), archiveB = Archive('b');
  const std::string fileA = work.Write("a.tar.gz", archiveA), fileB = work.Write("b.tar.gz", archiveB);
  CSimProcess single(Unit({Addr(2)}, pushback + "log_archive " + fileA + "\n"));
  if (!single.Started()) GTEST_SKIP() << single.Error();
  CSimProcess dual(Unit({Addr(3), Addr(4)}, "peer_query direct\n" + pushback + "log_archive " + fileB + "\n"));
  ASSERT_TRUE(dual.Started()) << dual.Error();
  CSimProcess silent(Unit({Addr(5)}, "pushback 127.0.0.1:" + std::to_string(nowhere.port()) +
                                         "\npushback_wait_ms 100\nlog_archive " + fileA + "\n"));
  ASSERT_TRUE(silent.Started()) << silent.Error();
  const std::string unreachable = Addr(9);

  window_rig::CMainWindow window;
  ASSERT_TRUE(window.Create());
  CTessalyDlg& dlg = window.dlg;
  ui::CRecordingUiServices& services = window.services;
  ASSERT_NO_FATAL_FAILURE(window.AddUnits({unreachable, Addr(5), Addr(3), Addr(2)}));
  ASSERT_EQ(dlg.ListDevice()->GetItemCount(), 5);
  window.CheckRows(0);  // "Select All" too: it has no record

  CLogDownDlg& page = dlg.LogDownPage();
  const std::string downloads = work.Join("downloads");
  services.QueueFolder(downloads);
  page.Click(res::IDC_BTN_CHOOSE_DOWN_DIR);
  ASSERT_EQ(page.GetItemText(res::IDC_DOWN_DIR), downloads);
  page.Click(res::IDC_BTN_START_DOWNLOAD);
  EXPECT_FALSE(page.IsItemEnabled(res::IDC_BTN_START_DOWNLOAD));
  ASSERT_TRUE(PumpUntil([&] { return !page.Engine().IsBusy() && page.IsItemEnabled(res::IDC_BTN_START_DOWNLOAD); }))
      << page.Engine().Log();

  // One dated folder, recorded for the analysis page in the window and in PATHCONFIG.INI.
  std::vector<fs::path> folders;
  for (const auto& entry : fs::directory_iterator(downloads)) folders.push_back(entry.path());
  ASSERT_EQ(folders.size(), 1u);
  const std::string dated = folders[0].string();
  EXPECT_EQ(dlg.m_strLastLogDir, dated);
  EXPECT_EQ(tessaly::ReadIniString(tessaly::GetProgramFolder() + "/PATHCONFIG.INI", "NEWLOGPATH", "path", "", 936),
            dated);
  EXPECT_EQ(tessaly::ReadIniString(tessaly::GetProgramFolder() + "/PATHCONFIG.INI", "DOWNLOADPATH", "path", "", 936),
            downloads);

  struct Expect {
    std::string ip;
    const std::string* bytes;  // null: no archive
  };
  const Expect archives[] = {{Addr(2), &archiveA}, {Addr(3), &archiveB}, {Addr(4), &archiveB}, {Addr(5), nullptr}};
  for (const Expect& e : archives) {
    SCOPED_TRACE(e.ip);
    const std::string path = dated + "/maintain_" + e.ip + ".log.tar.gz";
    ASSERT_EQ(fs::exists(path), e.bytes != nullptr);
    if (e.bytes) {
      EXPECT_TRUE(CTempFolder::Read(path) == *e.bytes);
    }
  }
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dated)) files += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 3u);  // no partial file left behind

  const std::string log = page.Engine().Log();
  for (const std::string& line : {"[INFO] " + Addr(2) + "开始下载\r\n", "[INFO] " + Addr(3) + "开始下载\r\n",
                                  "[INFO] " + Addr(5) + "开始下载\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  // The silent appliance's wait ends at its 300 s, or when the idle listener has gone first.
  EXPECT_TRUE(log.find("下载失败，300秒未能成功接收日志") != std::string::npos ||
              log.find("监听服务不存在") != std::string::npos)
      << log;
  const size_t summary = log.find("全部下载任务最终结果如下：\r\n");
  ASSERT_NE(summary, std::string::npos) << log;
  EXPECT_EQ(log.substr(summary), "全部下载任务最终结果如下：\r\n" + Addr(2) + "下载成功\r\n" + Addr(3) + "下载成功\r\n" +
                                     Addr(5) + "下载失败\r\n以下设备在尝试登录时，遇到错误：\r\n" +
                                     unreachable + "[ERR] 未能探测到IP为的设备可接受的连接协议未知错误\r\n")
      << log;
  // The view shows the whole log, each entry from the start of a line.
  const std::string shown = page.GetItemText(res::IDC_DOWN_LOG);
  const auto text = [](std::string s) {
    s.erase(std::remove_if(s.begin(), s.end(), [](char c) { return c == '\r' || c == '\n'; }), s.end());
    return s;
  };
  EXPECT_EQ(text(shown), text(log));
  for (size_t at = shown.find("[INFO] "); at != std::string::npos; at = shown.find("[INFO] ", at + 1)) {
    EXPECT_TRUE(at == 0 || shown[at - 1] == '\n') << shown;
  }
  EXPECT_TRUE(services.MessageTexts().empty());
}

}  // namespace
