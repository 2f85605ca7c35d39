#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QTest>
#include <mutex>
#include <set>
#include <thread>

#include "fakes.h"
#include "res/ids.h"
#include "shell/set_ip_group.h"
#include "shell/settings_source.h"
#include "shell/tessaly_dlg.h"
#include "ui/controls.h"
#include "ui/recording_services.h"

namespace {

SFoundDevice Device(const std::string& mac, const std::string& serial, int event = 1) {
  SFoundDevice d;
  d.mac = mac;
  d.serial = serial;
  d.ip = "192.168.0.100";
  d.model = "TQ-R2000";
  d.version = "V3." + serial;
  d.event = event;
  d.listed = 1;
  d.kind = 2;
  return d;
}

// Addresses that answer; probes come from the walker's thread.
class CFakePing {
 public:
  bool operator()(const std::string& address) {
    std::lock_guard hold(m_lock);
    probed.push_back(address);
    return answering.count(address) > 0;
  }
  // Returns a copy made under the lock, so a test can look at it while a walk may still be
  // probing.
  std::vector<std::string> Probed() {
    std::lock_guard hold(m_lock);
    return probed;
  }
  std::set<std::string> answering;  // set before a walk starts

 private:
  std::mutex m_lock;  // guards probed
  std::vector<std::string> probed;
};

// Keeps the event loop turning so that calls queued from other threads get delivered. After 20
// seconds it returns false, which makes the caller's check fail instead of hanging the test.
bool ProcessUntil(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

class DeviceConfigPage : public testing::Test {
 protected:
  void SetUp() override {
    SShellServices shell{services, sessions, discovery, SettingsSoftVersion, SettingsDefaultPassword, false};
    // Set before the dialog is built from shell. The lambda reaches ping through the fixture, so a
    // test can still change the answering addresses later.
    shell.pingHost = [this](const std::string& a) { return ping(a); };
    dlg = std::make_unique<CTessalyDlg>(shell);
    ASSERT_TRUE(dlg->CreateWindow(nullptr, false));
    page = &dlg->DeviceConfigPage();
    ASSERT_TRUE(page->HasWindow());
    list = page->RawDevices();
    ASSERT_NE(list, nullptr);
  }
  // Two devices reported from the library's thread after a rescan.
  void RescanAndReport() {
    // The rescan comes first because it turns the reports towards the page; after it the main list
    // no longer takes them.
    page->Click(res::IDC_BTN_RESCAN);
    std::thread library([this] {
      discovery.callback(Device("m1", "SN1"));
      discovery.callback(Device("m9", "SN9", 5));  // not a device heard
      discovery.callback(Device("m2", "SN2", 4));
    });
    library.join();
    // join only proves that the callbacks returned; the rows appear when events are processed. The
    // rescan also removed the "全选" row, so m1 is row 0 and m2 is row 1.
    ASSERT_TRUE(ProcessUntil([this] { return list->GetItemCount() == 2; }));
  }
  std::vector<std::string> MainRows() const {
    std::vector<std::string> out;
    for (int r = 0; r < dlg->ListDevice()->GetItemCount(); ++r) out.push_back(dlg->ListDevice()->GetItemText(r, 0));
    return out;
  }

  ui::CRecordingUiServices services;
  CFakeSessions sessions;
  CFakeDiscovery discovery;
  CFakePing ping;
  // Declared after the fakes and so destroyed before them, while the ping function it was given
  // still has its target.
  std::unique_ptr<CTessalyDlg> dlg;
  // page and list point into dlg and are not owned here; they are valid only while dlg exists.
  CDeviceConfig* page = nullptr;
  ui::CListView* list = nullptr;
};

TEST_F(DeviceConfigPage, FoundDevicesReachThePageOnlyAfterARescan) {
  ASSERT_EQ(list->columnCount(), 3);
  EXPECT_EQ(list->GetItemText(0, 0), "全选");
  dlg->Click(res::IDC_BTN_AUTO_DETECT);  // the main list would take the device, but the page rescans
  RescanAndReport();
  EXPECT_EQ(discovery.clearups, 1);
  // One inquiry comes from the auto-detect click and one from the rescan.
  EXPECT_EQ(discovery.inquiries, 2);
  EXPECT_EQ(list->GetItemText(0, 0), "SN1");
  EXPECT_EQ(list->GetItemText(1, 2), "未配置");
  EXPECT_EQ(MainRows(), (std::vector<std::string>{"Select All"}));
}

TEST_F(DeviceConfigPage, RowClickShowsTheDeviceAndItsSelfCheck) {
  RescanAndReport();
  // Read in order: 12 disks with 11 sound, the memory text, progress 100, then temperature 1, fan
  // 2 and power 0, then 4 ports with 2 in use. A state of 1 shows 正常, 2 shows 异常 and 0 shows
  // nothing, which gives the texts checked below.
  discovery.selfChecks["m2"] = SSelfCheck{12, 11, "normal", 100, 1, 2, 0, 4, 2};
  list->ClickItem(1, false);
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_SERIAL), "SN2");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_VERSION), "V3.SN2");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_MAC), "m2");
  EXPECT_EQ(page->Item<QProgressBar>(res::IDC_CFG_PROGRESS)->value(), 100);
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_DISKS), "11/12");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_TEMPERATURE), "正常");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_FAN), "异常");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_POWER), "");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_PORTS), "2/4");
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_MEMORY), "normal");
  // Enabled because the check is complete and 11 of 12 leaves a bad disk to locate.
  EXPECT_TRUE(page->IsItemEnabled(res::IDC_BTN_LOCATE_BAD_DISK));
  page->Click(res::IDC_BTN_LOCATE);
  page->Click(res::IDC_BTN_LOCATE_BAD_DISK);
  EXPECT_EQ(discovery.lamps, (std::vector<std::string>{"m2"}));
  EXPECT_EQ(discovery.badDiskLocates, (std::vector<std::string>{"m2"}));

  // At 60 % the disk count stays hidden even though it is 12 of 12, so the "11/12" of the row
  // clicked before must disappear and the button must go back to disabled.
  discovery.selfChecks["m1"] = SSelfCheck{12, 12, "", 60, 0, 0, 0, -1, -1};
  list->ClickItem(0, false);
  EXPECT_EQ(page->Item<QProgressBar>(res::IDC_CFG_PROGRESS)->value(), 60);
  EXPECT_EQ(page->GetItemText(res::IDC_CFG_DISKS), "");
  EXPECT_FALSE(page->IsItemEnabled(res::IDC_BTN_LOCATE_BAD_DISK));
}

TEST_F(DeviceConfigPage, ManualSettingProbesAwayFromTheWindowAndAddsAMainRow) {
  RescanAndReport();
  page->Click(res::IDC_BTN_MANUAL_CONFIG_IP);
  EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{"请填写完整的网络参数"}));
  // Gives a probe that was started by mistake the chance to run before the list of probes is
  // checked.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(ping.Probed().empty());  // a blank field stops the handler
  list->ClickItem(1, false);
  page->Type(res::IDC_CFG_IP, "10.3.0.7");
  page->Type(res::IDC_CFG_MASK, "255.255.255.0");
  page->Type(res::IDC_CFG_GATEWAY, "10.3.0.1");
  ping.answering = {"10.3.0.7"};
  page->Click(res::IDC_BTN_MANUAL_CONFIG_IP);
  // The message about the blank fields is still recorded, so the answer to the probe is the second
  // one.
  ASSERT_TRUE(ProcessUntil([this] { return services.messages.size() == 2; }));
  EXPECT_EQ(services.messages[1].text, "填充的IP已经被使用，不能配置到此设备");
  EXPECT_TRUE(discovery.netParams.empty());

  // Changed only after the first probe was reported, since the walker's thread reads this set
  // while it walks.
  ping.answering.clear();
  page->Click(res::IDC_BTN_MANUAL_CONFIG_IP);
  ASSERT_TRUE(ProcessUntil([this] { return discovery.netParams.size() == 1; }));
  EXPECT_EQ(discovery.netParams[0].first, "m2");
  EXPECT_EQ(discovery.netParams[0].second.ip, "10.3.0.7");
  EXPECT_EQ(MainRows(), (std::vector<std::string>{"Select All", "10.3.0.7"}));
  EXPECT_EQ(dlg->ListDevice()->GetItemText(1, 1), "Unknown");
  // The new main row is display only: it has the address and "Unknown", and no record stands
  // behind it.
  EXPECT_TRUE(dlg->Devices().Records().empty());
  EXPECT_EQ(list->GetItemText(1, 2), "未配置");  // the page's row keeps its texts
}

// After a rescan no "全选" row is left: the device in row 0 is set like the others, and a
// device that refuses its parameters is named in a message.
TEST_F(DeviceConfigPage, ManualSettingOfEachRowAndItsFailureIsTold) {
  RescanAndReport();
  struct Case {
    int row;
    bool refuse;
    const char* ip;
    const char* mac;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {0, false, "10.3.0.20", "m1", {}},
      {1, true, "10.3.0.21", "m2", {"设备SN2配置IP失败"}},
      {0, true, "10.3.0.22", "m1", {"设备SN1配置IP失败"}},
  };
  std::vector<std::string> mainRows{"Select All"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ip);
    services.messages.clear();
    const size_t sent = discovery.netParams.size();
    discovery.refuseNetParam = c.refuse;
    list->ClickItem(c.row, false);
    page->Type(res::IDC_CFG_IP, c.ip);
    page->Type(res::IDC_CFG_MASK, "255.255.255.0");
    page->Type(res::IDC_CFG_GATEWAY, "10.3.0.1");
    page->Click(res::IDC_BTN_MANUAL_CONFIG_IP);
    ASSERT_TRUE(ProcessUntil([&] { return discovery.netParams.size() == sent + 1 && !page->Walker().Busy(); }));
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(discovery.netParams.back().first, c.mac);
    EXPECT_EQ(discovery.netParams.back().second.ip, c.ip);
    EXPECT_EQ(services.MessageTexts(), c.messages);
    if (!c.refuse) mainRows.insert(mainRows.begin() + 1, c.ip);
    EXPECT_EQ(MainRows(), mainRows);
  }
}

// Keys typed into an IP-address control from its first part on, as from a keyboard.
void TypeAddress(ui::CDialog& d, int id, const std::string& keys) {
  auto* ip = d.Item<ui::CIpAddressCtrl>(id);
  ASSERT_NE(ip, nullptr);
  ip->ClearAddress();
  ip->Field(0)->setFocus();
  for (char c : keys) {
    QWidget* at = ip->focusWidget();
    ASSERT_NE(at, nullptr);
    QTest::keyClick(at, c);
  }
}

TEST_F(DeviceConfigPage, ManualSettingWithAPartlyBlankAddressSendsNothing) {
  RescanAndReport();
  list->ClickItem(1, false);
  struct Case {
    const char* ip;
    const char* mask;
    const char* gateway;
  };
  const Case cases[] = {
      {"10.9", "255.255.255.0", "10.9.0.1"},  // "109" in one part was this once
      {"10.9.0.7", "255.255.255", "10.9.0.1"},
      {"10.9.0.7", "255.255.255.0", "10..0.1"},
      {"", "255.255.255.0", "10.9.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ip) + " / " + c.mask + " / " + c.gateway);
    services.messages.clear();
    TypeAddress(*page, res::IDC_CFG_IP, c.ip);
    TypeAddress(*page, res::IDC_CFG_MASK, c.mask);
    TypeAddress(*page, res::IDC_CFG_GATEWAY, c.gateway);
    page->Click(res::IDC_BTN_MANUAL_CONFIG_IP);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{"请填写完整的网络参数"}));
  }
  EXPECT_TRUE(ping.Probed().empty());
  EXPECT_TRUE(discovery.netParams.empty());
  EXPECT_EQ(MainRows(), (std::vector<std::string>{"Select All"}));

  // Typed whole, part by part, it goes out as typed.
  services.messages.clear();
  TypeAddress(*page, res::IDC_CFG_IP, "10.9.0.7");
  TypeAddress(*page, res::IDC_CFG_MASK, "255255255000");
  TypeAddress(*page, res::IDC_CFG_GATEWAY, "10.9.0.1");
  page->Click(res::IDC_BTN_MANUAL_CONFIG_IP);
  ASSERT_TRUE(ProcessUntil([this] { return discovery.netParams.size() == 1; }));
  EXPECT_EQ(discovery.netParams[0].second.ip, "10.9.0.7");
  EXPECT_EQ(discovery.netParams[0].second.mask, "255.255.255.0");
  EXPECT_EQ(discovery.netParams[0].second.gateway, "10.9.0.1");
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(DeviceConfigPage, RangeDialogTakesNoPartlyBlankAddress) {
  RescanAndReport();
  list->SetCheck(1, true);
  discovery.callback = nullptr;
  services.QueueModal([&](ui::CDialog& d) {
    auto& range = dynamic_cast<CSetIPGroup&>(d);
    TypeAddress(d, res::IDC_RANGE_START, "10.6.0.10");
    TypeAddress(d, res::IDC_RANGE_END, "10.6..20");
    TypeAddress(d, res::IDC_RANGE_MASK, "255.255.255.0");
    TypeAddress(d, res::IDC_RANGE_GATEWAY, "10.6.0.1");
    d.Click(res::IDC_BTN_FIND_FREE);
    EXPECT_FALSE(range.Walking());
    TypeAddress(d, res::IDC_RANGE_END, "10.6.0.20");
    d.Click(res::IDC_BTN_FIND_FREE);
    EXPECT_TRUE(ProcessUntil([&] { return !range.Walking(); }));
    ASSERT_EQ(range.Rows().size(), 1u);
    // The gateway loses a part after the walk: 确定 sends nothing.
    TypeAddress(d, res::IDC_RANGE_GATEWAY, "10.6.1");
    d.Click(ui::IDOK);
    d.Click(ui::IDCANCEL);
  });
  page->Click(res::IDC_BTN_AUTO_CONFIG_IP);
  EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{"请填写适当的网络参数", "请填写适当的网络参数"}));
  EXPECT_EQ(ping.Probed(), (std::vector<std::string>{"10.6.0.10"}));
  EXPECT_TRUE(discovery.netParams.empty());
  EXPECT_EQ(list->GetItemCount(), 2);  // nothing applied, nothing cleared
}

// Once the walk has ended: 确定, then the dialog closes; its rows before and after 确定.
void ApplyAfterWalk(CSetIPGroup& range, std::vector<SRangeRow>& proposed, std::vector<SRangeRow>& applied) {
  EXPECT_TRUE(ProcessUntil([&] { return !range.Walking(); }));
  proposed = range.Rows();
  range.Click(ui::IDOK);
  applied = range.Rows();
  range.Click(ui::IDCANCEL);
}

TEST_F(DeviceConfigPage, RangeDialogWalksOffTheWindowAndGivesEachCheckedDeviceAnAddress) {
  page->Click(res::IDC_BTN_AUTO_CONFIG_IP);
  EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{"请勾选设备"}));
  services.messages.clear();
  RescanAndReport();
  list->SetCheck(0, true);
  list->SetCheck(1, true);
  discovery.callback = nullptr;
  ping.answering = {"10.4.0.10", "10.4.0.12"};
  std::vector<SRangeRow> proposed, applied;
  services.QueueModal([&](ui::CDialog& d) {
    auto& range = dynamic_cast<CSetIPGroup&>(d);
    EXPECT_EQ(d.Window()->windowTitle().toStdString(), "自动配置");
    d.Click(ui::IDOK);  // nothing proposed yet
    d.Type(res::IDC_RANGE_START, "10.4.0.10");
    d.Type(res::IDC_RANGE_END, "10.4.0.10");
    d.Type(res::IDC_RANGE_MASK, "255.255.255.0");
    d.Type(res::IDC_RANGE_GATEWAY, "10.4.0.1");
    d.Click(res::IDC_BTN_FIND_FREE);
    d.Type(res::IDC_RANGE_END, "10.4.0.20");
    d.Click(res::IDC_BTN_FIND_FREE);
    EXPECT_TRUE(range.Walking());
    EXPECT_FALSE(d.IsItemEnabled(ui::IDOK));
    ApplyAfterWalk(range, proposed, applied);
  });
  page->Click(res::IDC_BTN_AUTO_CONFIG_IP);
  EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{"无可用设备", "IP地址段不合法"}));
  // Two devices need two free addresses: the walk stops once it has them.
  EXPECT_EQ(ping.Probed(), (std::vector<std::string>{"10.4.0.10", "10.4.0.11", "10.4.0.12", "10.4.0.13"}));
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_EQ(proposed[0].serial, "SN1");
  EXPECT_EQ(proposed[0].address, "10.4.0.11");
  EXPECT_EQ(proposed[1].address, "10.4.0.13");
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].address, "配置成功");
  ASSERT_EQ(discovery.netParams.size(), 2u);
  EXPECT_EQ(discovery.netParams[1].first, "m2");
  EXPECT_EQ(discovery.netParams[1].second.ip, "10.4.0.13");
  EXPECT_EQ(discovery.netParams[1].second.mask, "255.255.255.0");
  EXPECT_EQ(list->GetItemCount(), 0);  // the page was cleared
}

TEST_F(DeviceConfigPage, RangeDialogRefusesAReversedRangeAndSendsNothingWithoutAnAddress) {
  RescanAndReport();
  list->SetCheck(0, true);
  list->SetCheck(1, true);
  discovery.callback = nullptr;
  ping.answering = {"10.7.0.10"};
  std::vector<SRangeRow> proposed, applied;
  services.QueueModal([&](ui::CDialog& d) {
    auto& range = dynamic_cast<CSetIPGroup&>(d);
    d.Type(res::IDC_RANGE_START, "10.7.0.20");
    d.Type(res::IDC_RANGE_END, "10.7.0.10");
    d.Type(res::IDC_RANGE_MASK, "255.255.255.0");
    d.Type(res::IDC_RANGE_GATEWAY, "10.7.0.1");
    d.Click(res::IDC_BTN_FIND_FREE);
    EXPECT_FALSE(range.Walking());
    // Two devices, one free address in the range.
    d.Type(res::IDC_RANGE_START, "10.7.0.10");
    d.Type(res::IDC_RANGE_END, "10.7.0.11");
    d.Click(res::IDC_BTN_FIND_FREE);
    ApplyAfterWalk(range, proposed, applied);
  });
  page->Click(res::IDC_BTN_AUTO_CONFIG_IP);
  EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{"IP地址段不合法"}));
  EXPECT_EQ(ping.Probed(), (std::vector<std::string>{"10.7.0.10", "10.7.0.11"}));
  ASSERT_EQ(proposed.size(), 2u);
  EXPECT_EQ(proposed[0].address, "10.7.0.11");
  EXPECT_EQ(proposed[1].address, "");
  ASSERT_EQ(applied.size(), 2u);
  EXPECT_EQ(applied[0].address, "配置成功");
  EXPECT_EQ(applied[1].address, "无可用IP地址");
  ASSERT_EQ(discovery.netParams.size(), 1u);
  EXPECT_EQ(discovery.netParams[0].first, "m1");
  EXPECT_EQ(discovery.netParams[0].second.ip, "10.7.0.11");
}

TEST_F(DeviceConfigPage, ClosingTheRangeDialogMidWalkDropsItsResult) {
  RescanAndReport();
  list->SetCheck(0, true);
  services.QueueModal([&](ui::CDialog& d) {
    d.Type(res::IDC_RANGE_START, "10.5.0.1");
    d.Type(res::IDC_RANGE_END, "10.5.0.200");
    d.Type(res::IDC_RANGE_MASK, "255.255.255.0");
    d.Type(res::IDC_RANGE_GATEWAY, "10.5.0.254");
    d.Click(res::IDC_BTN_FIND_FREE);
    // Closes the dialog right after the click, with almost all of the 200 addresses still to
    // probe.
    d.PressEscape();
  });
  page->Click(res::IDC_BTN_AUTO_CONFIG_IP);
  // The walker must have ended before its probes are counted, and the events pumped next deliver
  // what it may still have posted.
  EXPECT_TRUE(dlg->EndBackgroundWork(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(discovery.netParams.empty());
  // One probe may already be under way when the dialog closes, hence a bound of one instead of
  // none.
  EXPECT_LE(ping.Probed().size(), 1u);
}

}  // namespace
