// The program's baseline page, inside the main window, upgrades simulated appliances on loopback
// to a baseline set: a single controller and a dual-controller unit.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "device/connect_device.h"
#include "fixtures/loopback_block.h"
#include "fixtures/sim_process.h"
#include "pages/base_up_texts.h"
#include "res/ids.h"
#include "shell/tessaly_dlg.h"
#include "ui/recording_services.h"

namespace {

namespace fs = std::filesystem;
using tessaly::test::CSimProcess;
using tessaly::test::SSimSettings;

// Written into the home's package folder below, and expected as the first upload to each unit, but
// not to the second controller of the dual one.
const std::string kClear = "keldos-201312171001-C-Clear_system-R7.bin";

std::string Addr(int n) {
  // Static, so one block serves the whole process and Addr(n) gives the same address to the
  // simulator, the device list and the expected steps.
  static const fixtures::LoopbackBlock block(91);
  return block.Address(n);
}

// Login hands back a default outcome. The connections to the simulators come from the
// ConnectDevice callback given to the shell.
class CNoSessions final : public IDeviceSessions {
 public:
  SLoginOutcome Login(const std::string&, const std::string&, const std::string&, int) override { return {}; }
  void Logout(int) override {}
};

// The units share one port and differ by address only. The extra text is appended as it stands, so
// each of its lines needs its own newline.
SSimSettings Unit(std::vector<std::string> addresses, const std::string& extra = "") {
  SSimSettings s;
  s.addresses = std::move(addresses);
  s.port = 2001;
  s.extra = "upload_dir uploads\nalarm_on_login no\n" + extra;
  return s;
}

// Runs the Qt event loop until the condition holds, or returns false once ms have passed. The
// condition is tested before the first round, and the time only between rounds, so a condition
// that blocks is not cut short.
bool PumpUntil(const std::function<bool()>& cond, int ms = 60000) {
  QElapsedTimer timer;
  timer.start();
  while (!cond()) {
    if (timer.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // One more round delivers events that were still queued when the condition became true.
  QCoreApplication::processEvents();
  return true;
}

// Creates missing parent folders. Binary mode keeps the \r\n of the ini texts and the package
// bytes as given.
void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A file that can't be opened gives an empty string, which differs from both non-empty packages,
// so a lost upload fails the comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The uploads and restarts of a simulator's log, in its order, as "address what".
std::vector<std::string> Steps(const std::string& log) {
  std::vector<std::string> steps;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    // "<time> <address>:<port> from ..."
    const size_t start = line.find(' ') + 1;
    // The search for the colon begins after the first space, so colons inside the time are passed
    // over and the address ends at its port.
    const std::string address = line.substr(start, line.find(':', start) - start);
    if (const size_t at = line.find("upload '"); at != std::string::npos) {
      // The 8 skips the characters of "upload '", and the name runs up to the next quote: upload
      // 'z-first.bin' gives z-first.bin. Lines with neither an upload nor a reboot add no step.
      steps.push_back(address + " " + line.substr(at + 8, line.find('\'', at + 8) - at - 8));
    } else if (line.find("'reboot'") != std::string::npos) {
      steps.push_back(address + " reboot");
    }
  }
  return steps;
}

// Runs the whole path: files on disk, two simulator processes, the main window, the baseline page
// and its engine. The files have to be in place before the window is created, and the devices have
// to be added and checked in the main list before the page's refresh takes them over. The outcome
// is then checked three ways: by the page's log, by the stored bytes and by the simulators' own
// logs.
TEST(BaselineEndToEnd, UpgradesSimulatedAppliancesToASet) {
  const char* env = std::getenv("TESSALY_HOME");
  ASSERT_NE(env, nullptr);
  const fs::path home(env);
  WriteFile(home / "package" / kClear, "CLEAR");
  // Each half of a set's name comes from its own list: v1 and x1 together name the folder
  // QMBV3.2_NVR, and index 0 in both combo boxes picks it.
  WriteFile(home / "UPGRADEVER.INI", "[TOTAL_VERA]\r\nnum=1\r\n[VER_NAMEA]\r\nv1=QMBV3.2\r\n"
                                     "[TOTAL_VERB]\r\nnum=1\r\n[VER_NAMEB]\r\nx1=NVR\r\n");
  // The set lies beside the home folder, not inside it.
  const fs::path set = home.parent_path() / "QMBV3.2_NVR";
  // The names run against the alphabet, so an upload order taken from a directory listing or a
  // sort would show up in the steps.
  WriteFile(set / "COM.ini", "[TOTALNUM]\r\nnum=2\r\n[PAG1]\r\nname=z-first.bin\r\n[PAG2]\r\nname=a-second.bin\r\n");
  WriteFile(set / "ALLPAG" / "z-first.bin", "baseline package one");
  WriteFile(set / "ALLPAG" / "a-second.bin", std::string(70000, 'b'));

  CSimProcess single(Unit({Addr(2)}));
  // If the first simulator can't start here, the test is skipped. Once it has started, the same
  // failure in the second one counts as an error.
  if (!single.Started()) GTEST_SKIP() << single.Error();
  CSimProcess dual(Unit({Addr(3), Addr(4)}, "peer_query direct\n"));
  ASSERT_TRUE(dual.Started()) << dual.Error();

  ui::CRecordingUiServices services;
  CNoSessions sessions;
  CNoDiscovery discovery;
  SShellServices shell{services, sessions, discovery, nullptr, nullptr, false,
                       [](const std::string& ip, const std::string& user, const std::string& password, int port,
                          std::string& error) { return ConnectDevice(ip, user, password, port, error); }};
  CTessalyDlg dlg(shell);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  // Only the first address of the dual unit is entered. The second one, Addr(4), has to be found
  // through the device, and the steps below show that it was.
  for (const std::string& ip : {Addr(3), Addr(2)}) {
    ASSERT_EQ(dlg.Devices().ManualAdd({ip, "QMB31X", "power_admin", "simpass", 2001}), CDeviceList::AddResult::Added);
  }
  ui::CListView* mainList = dlg.ListDevice();
  for (int row = 1; row < mainList->GetItemCount(); ++row) mainList->SetCheck(row, true);

  CBaseUpDlg& page = dlg.BaseUpPage();
  page.Click(res::IDC_BTN_BASE_REFRESH);
  ui::CListView* list = page.ListDevices();
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(list->GetItemText(0, 2), base_texts::kNoAnalysis);  // no analysed log in this home
  page.Click(res::IDC_CHECK_BASE_ALL);
  page.SelectComboItem(res::IDC_COMBO_BASE_SYSTEM, 0);
  page.SelectComboItem(res::IDC_COMBO_BASE_SERVICE, 0);
  page.Click(res::IDC_BTN_BASE_START);
  EXPECT_FALSE(page.IsItemEnabled(res::IDC_BTN_BASE_START));
  // Waits for the engine and for the button, since the page gives the button back in its own event
  // handling. On a timeout the page's log is printed.
  ASSERT_TRUE(PumpUntil([&] { return !page.Engine().IsBusy() && page.IsItemEnabled(res::IDC_BTN_BASE_START); }))
      << page.GetItemText(res::IDC_BASE_LOG);

  const std::string log = page.GetItemText(res::IDC_BASE_LOG);
  const size_t summary = log.find(base_texts::kSummaryHeader);
  ASSERT_NE(summary, std::string::npos) << log;
  // Only the text from the summary on is searched, so an earlier line about the same device can't
  // satisfy the checks.
  const std::string tail = log.substr(summary);
  EXPECT_NE(tail.find(Addr(2) + "升级成功\r\n"), std::string::npos) << log;
  EXPECT_NE(tail.find(Addr(3) + "升级成功\r\n"), std::string::npos) << log;
  EXPECT_TRUE(services.MessageTexts().empty());

  // Byte for byte in each controller's store.
  for (const auto& [sim, address] : {std::pair{&single, Addr(2)}, {&dual, Addr(3)}, {&dual, Addr(4)}}) {
    for (const char* name : {"z-first.bin", "a-second.bin"}) {
      // Each controller stores under a folder named by its address, so the two halves of the dual
      // unit are compared separately.
      EXPECT_EQ(ReadFile(sim->UploadDir() / address / name), ReadFile(set / "ALLPAG" / name)) << address << name;
    }
  }
  // COM.ini order to each controller, each restarted after its packages; the second only after.
  const std::vector<std::string> unit = {Addr(3) + " " + kClear,      Addr(3) + " z-first.bin",
                                         Addr(3) + " a-second.bin",   Addr(3) + " reboot",
                                         Addr(4) + " z-first.bin",    Addr(4) + " a-second.bin",
                                         Addr(4) + " reboot"};
  // Comparing the full list also rules out extra steps, such as a second clear-system upload or a
  // repeated restart.
  EXPECT_EQ(Steps(dual.ReadLog()), unit) << dual.ReadLog();
  const std::vector<std::string> one = {Addr(2) + " " + kClear, Addr(2) + " z-first.bin", Addr(2) + " a-second.bin",
                                        Addr(2) + " reboot"};
  EXPECT_EQ(Steps(single.ReadLog()), one) << single.ReadLog();
}

}  // namespace
