// The main window and the discovered-devices page over the discovery library's stand-in, with
// simulated devices.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include <olvo.h>

#include "fakes.h"
#include "res/ids.h"
#include "shell/olvo_discovery.h"
#include "shell/settings_source.h"
#include "shell/tessaly_dlg.h"
#include "ui/recording_services.h"

namespace {

using namespace std::chrono_literals;

const char* kDevices = R"(device
mac = AA:BB:CC:00:00:01
serial = SN1
ip = 192.168.0.100
model = TQ-R2000
version = V3.1
text386 = carried
progress = 100
disks = 12/11
device
mac = AA:BB:CC:00:00:02
serial = SN2
ip = 10.9.0.2
model = TQ-R2000
)";

// The library's discovery with its callbacks counted, each held a little so a stop meets one.
class CCountingDiscovery final : public IDiscovery {
 public:
  // Wraps the caller's callback. The running count rises before the total and falls only after the
  // callback has returned, so once calls is above 0, inFlight at 0 means that no callback is still
  // inside the window's code. The lambda holds this, so the object must outlive the library's
  // calls.
  void Start(FoundCallback callback) override {
    m_olvo.Start([this, callback](const SFoundDevice& d) {
      ++inFlight;
      ++calls;
      std::this_thread::sleep_for(20ms);
      callback(d);
      --inFlight;
    });
  }
  void SendInquiry() override { m_olvo.SendInquiry(); }
  void Stop() override { m_olvo.Stop(); }
  void Clearup() override { m_olvo.Clearup(); }
  void SendLamp(const std::string& mac) override { m_olvo.SendLamp(mac); }
  bool GetSelfCheck(const std::string& mac, SSelfCheck& s) override { return m_olvo.GetSelfCheck(mac, s); }
  void LocateBadDisks(const std::string& mac) override { m_olvo.LocateBadDisks(mac); }
  int ModifyNetParam(const std::string& mac, const SNetParam& p) override { return m_olvo.ModifyNetParam(mac, p); }

  // Atomic, since a callback may count on a thread of the library while the test reads.
  std::atomic<int> inFlight{0};
  std::atomic<int> calls{0};

 private:
  // Declared after the counters and so destroyed before them: a late callback would still find
  // them alive.
  COlvoDiscovery m_olvo;
};

// Runs the Qt event loop until the condition holds, because posted finds reach the window only
// through it. The condition is tested before the clock, so one that is already true passes without
// handling an event; after 20 seconds the wait fails instead of hanging.
bool ProcessUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The window is declared after the services it refers to and is destroyed before them. The page
// and list pointers lead into the window and end with it.
class DiscoveryEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    const std::string sim = (std::filesystem::current_path() / "olvo_sim.txt").string();
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // window starts discovery.
    std::ofstream(sim, std::ios::binary) << kDevices;
    ::setenv("OLVO_SIM", sim.c_str(), 1);
    SShellServices shell{services, sessions, discovery, SettingsSoftVersion, SettingsDefaultPassword, false};
    shell.pingHost = [](const std::string&) { return false; };  // every address is free
    dlg = std::make_unique<CTessalyDlg>(shell);
    ASSERT_TRUE(dlg->CreateWindow(nullptr, false));
    page = &dlg->DeviceConfigPage();
    list = page->RawDevices();
  }
  void TearDown() override {
    dlg.reset();
    ::unsetenv("OLVO_SIM");
  }
  int RowOf(const std::string& serial) const {
    for (int r = 0; r < list->GetItemCount(); ++r)
      if (list->GetItemText(r, 0) == serial) return r;
    return -1;
  }

  ui::CRecordingUiServices services;
  CFakeSessions sessions;
  CCountingDiscovery discovery;
  std::unique_ptr<CTessalyDlg> dlg;
  CDeviceConfig* page = nullptr;
  ui::CListView* list = nullptr;
};

TEST_F(DiscoveryEndToEnd, DiscoverTwoDevicesAndSetTheNetworkOfOne) {
  page->Click(res::IDC_BTN_RESCAN);
  ASSERT_TRUE(ProcessUntil([this] { return list->GetItemCount() == 2; }));
  const int row = RowOf("SN1");
  ASSERT_GE(row, 0);
  list->ClickItem(row, false);
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_MAC), "AA:BB:CC:00:00:01");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_DISKS), "11/12");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_VERSION), "V3.1");
  // No "全选" row is left after a rescan: the device in row 0 is set like any other.
  const std::string serial = list->GetItemText(0, 0);
  list->ClickItem(0, false);
  page->Type(res::IDC_CFG_IP, "10.6.0.5");
  page->Type(res::IDC_CFG_MASK, "255.255.255.0");
  page->Type(res::IDC_CFG_GATEWAY, "10.6.0.1");
  page->Click(res::IDC_BTN_MANUAL_CONFIG_IP);
  ASSERT_TRUE(ProcessUntil([this] { return dlg->ListDevice()->GetItemCount() == 2; }));
  EXPECT_EQ(dlg->ListDevice()->GetItemText(1, 0), "10.6.0.5");

  // The stand-in took the change: the device announces itself again with its new address.
  page->Click(res::IDC_BTN_RESCAN);
  ASSERT_TRUE(ProcessUntil([this] { return list->GetItemCount() == 2; }));
  EXPECT_EQ(list->GetItemText(RowOf(serial), 2), "10.6.0.5");
  if (serial == "SN1") {
    EXPECT_EQ(list->GetItemText(RowOf("SN2"), 2), "10.9.0.2");
  } else {
    EXPECT_EQ(list->GetItemText(RowOf("SN1"), 2), "未配置");
  }
}

// A device still at its factory address is heard too, but it is one for the page to set up.
TEST_F(DiscoveryEndToEnd, AutoDetectAddsTheHeardDevicesToTheList) {
  ui::CListView* main = dlg->ListDevice();
  dlg->Click(res::IDC_BTN_AUTO_DETECT);
  ASSERT_TRUE(ProcessUntil([this] { return discovery.calls == 2 && discovery.inFlight == 0; }));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  ASSERT_EQ(main->GetItemCount(), 2);
  EXPECT_EQ(main->GetItemText(1, 0), "10.9.0.2");
  EXPECT_EQ(main->GetItemText(1, 1), "TQ-R2000");
  EXPECT_EQ(main->GetItemText(1, 3), "SN2");
  ASSERT_EQ(dlg->Devices().Records().size(), 1u);
  EXPECT_EQ(dlg->Devices().Records()[0].m_nSource, 0);
  EXPECT_EQ(list->GetItemCount(), 1);  // the page lists only what its own rescan hears
}

// Each inquiry's devices go where it came from, however the two alternate.
TEST_F(DiscoveryEndToEnd, RescanAndAutoDetectEachKeepTheirOwnDevices) {
  ui::CListView* main = dlg->ListDevice();
  page->Click(res::IDC_BTN_RESCAN);
  ASSERT_TRUE(ProcessUntil([this] { return list->GetItemCount() == 2; }));
  EXPECT_EQ(main->GetItemCount(), 1);

  dlg->Click(res::IDC_BTN_AUTO_DETECT);
  ASSERT_TRUE(ProcessUntil([main] { return main->GetItemCount() == 2; }));
  EXPECT_EQ(main->GetItemText(1, 0), "10.9.0.2");
  EXPECT_EQ(list->GetItemCount(), 2);

  page->Click(res::IDC_BTN_RESCAN);
  ASSERT_TRUE(ProcessUntil([this] { return list->GetItemCount() == 2; }));
  EXPECT_EQ(main->GetItemCount(), 2);
}

// Closing must wait for a callback that is already running, not merely prevent new ones; the count
// taken afterwards must then stay as it is.
TEST_F(DiscoveryEndToEnd, ClosingStopsDiscoveryWithNoCallbackLeftRunning) {
  page->Click(res::IDC_BTN_RESCAN);
  ASSERT_TRUE(ProcessUntil([this] { return discovery.calls > 0; }));  // an inquiry under way
  dlg->PressEscape();
  EXPECT_EQ(discovery.inFlight, 0);
  const int calls = discovery.calls;
  // Asks the library directly, past the wrapper. The pause that follows is five times the hold of
  // one callback, so a late one would be counted.
  EXPECT_EQ(OLVO_SendInquiry(), 0);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(discovery.calls, calls);
  dlg.reset();  // what was still posted is dropped with the window
}

}  // namespace
