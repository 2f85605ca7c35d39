// The program's patch page, inside the main window, upgrades simulated appliances on loopback:
// a single controller, a dual-controller unit, one that refuses the package, and an address
// where nothing listens.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/temp_folder.h"
#include "fixtures/loopback_block.h"
#include "fixtures/sim_process.h"
#include "res/ids.h"
#include "window_rig.h"

namespace {

namespace fs = std::filesystem;
using tessaly::test::CSimProcess;
using tessaly::test::SSimSettings;
using window_rig::PumpUntil;

// The tests write this package into the program's folder, and the upgrade must send it ahead of
// the packages chosen on the page.
const std::string kClear = "keldos-201312171001-C-Clear_system-R7.bin";

// The appliances sit on the fixed device port of the records, in a block of 127.81.*.* of this
// program's own.
std::string Addr(int n) {
  // Made at the first call and kept until the program ends, so every address comes from the same
  // block and a given number gives the same address throughout.
  static const fixtures::LoopbackBlock block(81);
  return block.Address(n);
}

// Each setting is a line of its own, so extra must end its lines with a newline too. The upload
// folder is set for every unit, as the test looks there for the files received.
SSimSettings Unit(std::vector<std::string> addresses, const std::string& extra = "") {
  return window_rig::Unit(std::move(addresses), "upload_dir uploads\n" + extra);
}

TEST(PatchEndToEnd, UpgradesSimulatedAppliances) {
  // The program folder of the test's environment holds the clear-system package.
  ASSERT_NO_FATAL_FAILURE(window_rig::WritePackage(kClear, "CLEAR"));

  CSimProcess single(Unit({Addr(2)}));
  // Only the first simulator may skip the test, for a machine that cannot run one. Once it has
  // started, a failure of the other two is a real failure.
  if (!single.Started()) GTEST_SKIP() << single.Error();
  CSimProcess dual(Unit({Addr(3), Addr(4)}, "peer_query direct\n"));
  ASSERT_TRUE(dual.Started()) << dual.Error();
  CSimProcess refusing(Unit({Addr(5)}, "upload_verdict -200\n"));
  ASSERT_TRUE(refusing.Started()) << refusing.Error();
  // No simulator is given this address, so the login there must fail and show up in the summary's
  // last part.
  const std::string nowhere = Addr(9);

  CTempFolder patchDir;
  patchDir.Write("a.bin", "patch-a");
  patchDir.Write("b.bin", "patch-b");
  // The count and the entries agree with the two files written above; a count beyond the entries
  // would fail every task.
  patchDir.Write("COM.ini", "[TOTALNUM]\r\nnum=2\r\n[PAG1]\r\nname=a.bin\r\n[PAG2]\r\nname=b.bin\r\n");

  window_rig::CMainWindow window;
  ASSERT_TRUE(window.Create());
  CTessalyDlg& dlg = window.dlg;
  ui::CRecordingUiServices& services = window.services;
  ASSERT_NO_FATAL_FAILURE(window.AddUnits({nowhere, Addr(5), Addr(3), Addr(2)}));
  ASSERT_EQ(dlg.ListDevice()->GetItemCount(), 5);
  window.CheckRows(1);

  CPatchUpDlg& page = dlg.PatchPage();
  // The answer has to be queued before the click, since the click is what asks for the folder.
  services.QueueFolder(patchDir.Path());
  page.Click(res::IDC_BTN_PATCH_DIR);
  // COM.ini lies in the same folder but is not offered as a package.
  ASSERT_EQ(page.PackageList()->GetCount(), 2);
  page.Click(res::IDC_CHECK_SELECT_ALL);
  page.Click(res::IDC_CHECK_RESTART);
  page.Click(res::IDC_BTN_UPGRADE);
  EXPECT_FALSE(page.IsItemEnabled(res::IDC_BTN_UPGRADE));
  ASSERT_TRUE(PumpUntil([&] { return !page.Engine().IsBusy() && page.IsItemEnabled(res::IDC_BTN_UPGRADE); }))
      << page.GetItemText(res::IDC_PATCH_LOG);

  const std::string log = page.GetItemText(res::IDC_PATCH_LOG);
  EXPECT_EQ(log, page.Engine().Log());
  // Three units log in, so each gets a worker of its own and their lines may interleave. These
  // lines are therefore searched for singly instead of comparing the whole log.
  for (const std::string& line : {"[INFO] " + Addr(2) + "Upgrade\r\n", "[INFO] " + Addr(3) + "Upgrade\r\n",
                                  "[INFO] " + Addr(5) + "Upgrade\r\n",
                                  "[ERR] Failed to upgrade " + Addr(5) + ". Failed to upload upgrade patch: a.bin.ret: -200\r\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
  }
  const size_t summary = log.find("Upgrade task results are as below:\r\n");
  ASSERT_NE(summary, std::string::npos) << log;
  // From the heading on the text has a fixed order, so it is compared as one piece. The units come
  // out as 2, 3, 5 although they were added as 5, 3, 2.
  const std::string tail = log.substr(summary);
  const std::string expected =
      "Upgrade task results are as below:\r\n" + Addr(2) + "Upgraded.\r\n" + Addr(3) + "Upgraded.\r\n" + Addr(5) +
      "Upgrade failed.\r\nError occurred when logging in to following devices:\r\n" + nowhere +
      "[ERR] 未能探测到IP为的设备可接受的连接协议";
  // Only as much of the tail as the expected text is long gets compared, so whatever follows the
  // login error is left open.
  EXPECT_EQ(tail.substr(0, expected.size()), expected) << log;

  // Both controllers of the unit got both packages, the clear-system package first.
  for (const std::string& address : {Addr(3), Addr(4)}) {
    for (const std::string& name : {kClear, std::string("a.bin"), std::string("b.bin")}) {
      if (name == kClear && address == Addr(4)) continue;  // only the unit's first controller
      EXPECT_TRUE(fs::exists(dual.UploadDir() / address / name)) << address << " " << name;
    }
  }
  EXPECT_TRUE(fs::exists(single.UploadDir() / Addr(2) / "b.bin"));
  const std::string dualLog = dual.ReadLog();
  // A clear-system package missing from the log would give npos, the largest position, and fail
  // this comparison.
  EXPECT_LT(dualLog.find(kClear), dualLog.find("'a.bin'"));
  EXPECT_NE(dualLog.find(Addr(3) + ":2001 from"), std::string::npos);
  EXPECT_NE(single.ReadLog().find("reboot"), std::string::npos) << single.ReadLog();
  // The refusal of a.bin ends that unit's task, so b.bin must never arrive.
  EXPECT_FALSE(fs::exists(refusing.UploadDir() / Addr(5) / "b.bin"));
  // Neither the refused package nor the silent address may raise a box; both are reported in the
  // log alone.
  EXPECT_TRUE(services.MessageTexts().empty());
}

}  // namespace
