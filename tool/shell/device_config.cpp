#include "shell/device_config.h"

#include <QProgressBar>

#include "common/fill_text.h"
#include "pages/enter_rule.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"
#include "shell/set_ip_group.h"
#include "ui/controls.h"

namespace {

constexpr const char* kFillAll = "请填写完整的网络参数";
constexpr const char* kAddressInUse = "填充的IP已经被使用，不能配置到此设备";
constexpr const char* kCheckDevices = "请勾选设备";
// A device that did not take its parameters, by its shown serial.
constexpr const char* kConfigFailed = "设备%s配置IP失败";

constexpr int kAddressControls[] = {res::IDC_CFG_IP, res::IDC_CFG_MASK, res::IDC_CFG_GATEWAY};
constexpr int kDeviceFields[] = {res::IDC_CFG_SERIAL, res::IDC_CFG_VERSION, res::IDC_CFG_MAC};
constexpr int kSelfCheckFields[] = {res::IDC_CFG_DISKS, res::IDC_CFG_TEMPERATURE, res::IDC_CFG_FAN,
                                    res::IDC_CFG_PORTS, res::IDC_CFG_MEMORY,      res::IDC_CFG_POWER};

}  // namespace

// m_engine keeps a reference to m_rows, and the walker's calls go through m_poster, so both must
// be declared before their users in the class.
CDeviceConfig::CDeviceConfig(ui::IUiServices& services, IDiscovery& discovery, CAddressWalker::Probe probe,
                             AddressSink configured)
    : CDialog(res::Template(res::IDD_DEVICECONFIG), services),
      m_engine(m_rows, discovery),
      m_configured(std::move(configured)),
      m_walker(std::move(probe), [this](std::function<void()> call) { m_poster.Post(std::move(call)); }) {
  static constexpr ui::MapEntry<CDeviceConfig> kMap[] = {
      {ui::Notify::Click, res::IDC_LIST_RAW_DEVICES, &CDeviceConfig::OnClickDeviceList},
      {ui::Notify::Click, res::IDC_BTN_AUTO_CONFIG_IP, &CDeviceConfig::OnAutoConfigIp},
      {ui::Notify::Click, res::IDC_BTN_MANUAL_CONFIG_IP, &CDeviceConfig::OnManualConfigIp},
      {ui::Notify::Click, res::IDC_BTN_LOCATE, &CDeviceConfig::OnLocate},
      {ui::Notify::Click, res::IDC_BTN_LOCATE_BAD_DISK, &CDeviceConfig::OnLocateBadDisk},
      {ui::Notify::Click, res::IDC_BTN_RESCAN, &CDeviceConfig::OnRescan},
  };
  SetMessageMap(this, kMap);
}

bool CDeviceConfig::OnInitDialog() {
  CDialog::OnInitDialog();
  m_listRawDevices = Item<ui::CListView>(res::IDC_LIST_RAW_DEVICES);
  if (m_listRawDevices) {
    m_listRawDevices->InsertColumn(0, "   设备序列号", 200);
    m_listRawDevices->InsertColumn(1, "   设备型号", 150);
    m_listRawDevices->InsertColumn(2, "   配置状态/IP地址", 281);
  }
  // The rows need their list before SetUp, which inserts the first row through them.
  m_rows.Attach(m_listRawDevices);
  m_engine.SetUp();
  if (auto* bar = Item<QProgressBar>(res::IDC_CFG_PROGRESS)) {
    bar->setRange(0, 100);
    bar->setValue(0);
  }
  InstallEnterRule(Window());
  return true;
}

void CDeviceConfig::Message(const std::string& text) { Services().MessageBox(Window(), text, res::kAppName); }

void CDeviceConfig::AddRawDevice(const SFoundDevice& record) { m_engine.AddRawDevice(record); }

void CDeviceConfig::ClearDiscoveredDevices() {
  m_engine.ClearDiscoveredDevices();
  // The devices go even when there is no window; the fields can only be emptied when there is one.
  if (!HasWindow()) return;
  for (int id : kAddressControls) SetItemText(id, "");
  if (auto* bar = Item<QProgressBar>(res::IDC_CFG_PROGRESS)) bar->setValue(0);
  for (int id : kDeviceFields) SetItemText(id, "");
  for (int id : kSelfCheckFields) SetItemText(id, "");
}

void CDeviceConfig::OnClickDeviceList(ui::CNotify& n) {
  n.result = 0;
  if (n.item < 0) return;
  // A row without a device, such as "全选", leaves the serial, version and MAC of the earlier click
  // in place.
  if (const SRawDeviceInfo* device = m_engine.Click(n.item)) {
    m_strDevSerial = device->m_record.serial;
    m_strDevVersion = device->m_record.version;
    m_strDevMac = device->m_strMac;
    SetItemText(res::IDC_CFG_SERIAL, m_strDevSerial);
    SetItemText(res::IDC_CFG_VERSION, m_strDevVersion);
    SetItemText(res::IDC_CFG_MAC, m_strDevMac);
  }
  // Must follow Click, since the engine reads the row that Click stored.
  ShowSelfCheck();
}

void CDeviceConfig::ShowSelfCheck() {
  const SSelfCheckTexts texts = m_engine.SelfCheck();
  if (auto* bar = Item<QProgressBar>(res::IDC_CFG_PROGRESS)) bar->setValue(texts.progress);
  SetItemText(res::IDC_CFG_DISKS, texts.disks);
  SetItemText(res::IDC_CFG_TEMPERATURE, texts.temperature);
  SetItemText(res::IDC_CFG_FAN, texts.fan);
  SetItemText(res::IDC_CFG_PORTS, texts.ports);
  SetItemText(res::IDC_CFG_MEMORY, texts.memory);
  SetItemText(res::IDC_CFG_POWER, texts.power);
  // Keep leaves the button in its present state, for instance when the device gave no self-check.
  if (texts.badDisk != SSelfCheckTexts::BadDiskButton::Keep) {
    EnableItem(res::IDC_BTN_LOCATE_BAD_DISK, texts.badDisk == SSelfCheckTexts::BadDiskButton::Enable);
  }
}

void CDeviceConfig::OnAutoConfigIp(ui::CNotify&) {
  if (m_engine.CheckedRowCount() == 0) {
    Message(kCheckDevices);
    return;
  }
  CSetIPGroup dlg(Services(), *this);
  dlg.DoModal(Window());
}

void CDeviceConfig::OnManualConfigIp(ui::CNotify&) {
  // A part left blank leaves the address unfilled; it is never sent as 0.
  for (int id : kAddressControls) {
    const auto* control = Item<ui::CIpAddressCtrl>(id);
    if (!control || !control->IsFilled()) {
      Message(kFillAll);
      return;
    }
  }
  const std::string ip = GetItemText(res::IDC_CFG_IP);
  const std::string mask = GetItemText(res::IDC_CFG_MASK);
  const std::string gateway = GetItemText(res::IDC_CFG_GATEWAY);
  // The device is the one selected now; the probe's answer comes later.
  const SRawDeviceInfo* target = m_engine.ManualTarget();
  const std::string mac = target ? target->m_strMac : std::string();
  const std::string serial = target ? target->m_strSerial : std::string();
  m_walker.Start({ip}, 1, nullptr, [this, ip, mask, gateway, mac, serial](const std::vector<std::string>& free) {
    if (free.empty()) {
      Message(kAddressInUse);
      return;
    }
    if (mac.empty()) return;
    if (m_engine.ManualConfig(mac, ip, mask, gateway) != 1) {
      Message(FillText(kConfigFailed, {serial}));
      return;
    }
    if (m_configured) m_configured(ip);
  });
}

void CDeviceConfig::OnLocate(ui::CNotify&) { m_engine.Locate(); }

void CDeviceConfig::OnLocateBadDisk(ui::CNotify&) { m_engine.LocateBadDisks(m_strDevMac); }

void CDeviceConfig::OnRescan(ui::CNotify&) {
  // Empties the page's fields as well; the clear inside the engine's Rescan touches only rows and
  // devices.
  ClearDiscoveredDevices();
  m_engine.Rescan();
}
