#include "shell/tessaly_dlg.h"

#include <QMargins>

#include "common/ping.h"
#include "res/icons.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"
#include "shell/add_ip_dlg.h"
#include "shell/device_list_file.h"
#include "shell/messages.h"

namespace {

// Where a page sits in the tab: placing the pages and sizing the window both take it from here.
constexpr QMargins kPageMargins(8, 30, 8, 8);

// The values are positional, so their order has to follow the fields of SDeviceEntry.
SDeviceEntry EntryOf(const CAddIpDlg& dlg) {
  return SDeviceEntry{dlg.m_strIp, dlg.m_strModel, dlg.m_strOutUser, dlg.m_strOutPassword, dlg.m_nPresetPort};
}

CAddressWalker::Probe PingOf(const SShellServices& services) {
  if (services.pingHost) return services.pingHost;
  return [](const std::string& address) { return tessaly::PingHost(address); };
}

}  // namespace

// The base class takes services.ui before the parameter is moved from; everything after that uses
// m_services, which is declared ahead of the pages and so is ready for them. The page callbacks
// capture this and reach m_devices, which is declared after the pages, so no page may call them
// from its constructor.
CTessalyDlg::CTessalyDlg(SShellServices services)
    : CDialog(res::Template(res::IDD_TESSALY_DIALOG), services.ui),
      m_services(std::move(services)),
      m_dlgLogDown(m_services.ui, [this] { return RunDevicesFrom(m_devices.CheckedRecords()); },
                   m_services.connectDevice, [this](const std::string& folder) { m_strLastLogDir = folder; }),
      m_dlgFileAnalysis(m_services.ui, [this] { return m_strLastLogDir; }),
      m_dlgDevScan(m_services.ui, [this] { return RunDevicesFrom(m_devices.CheckedRecords()); },
                   m_services.connectDevice),
      m_dlgBaseUp(m_services.ui, [this] { return CheckedMainRows(); }, [this](const std::string& ip) { return AccountOf(ip); },
                  m_services.connectDevice),
      m_dlgPatchUp(m_services.ui, [this] { return RunDevicesFrom(m_devices.CheckedRecords()); },
                   m_services.connectDevice),
      m_dlgProductPage(m_services.ui),
      m_dlgDeviceConfig(m_services.ui, m_services.discovery, PingOf(m_services),
                        [this](const std::string& ip) { m_devices.InsertConfiguredRow(ip); }),
      m_work(m_services.backgroundWork) {
  static constexpr ui::MapEntry<CTessalyDlg> kMap[] = {
      {ui::Notify::Click, res::IDC_BTN_MANUAL_ADD, &CTessalyDlg::OnManualAdd},
      {ui::Notify::SelChange, res::IDC_TAB_PAGES, &CTessalyDlg::OnTabSelChange},
      {ui::Notify::Click, res::IDC_BTN_AUTO_DETECT, &CTessalyDlg::OnAutoDetect},
      {ui::Notify::Click, res::IDC_BTN_DELETE, &CTessalyDlg::OnDeleteDevices},
      {ui::Notify::RClick, res::IDC_LIST_DEVICE, &CTessalyDlg::OnListRClick},
      {ui::Notify::Command, res::ID_DEVICE_LOGIN, &CTessalyDlg::OnLogin},
      {ui::Notify::Click, res::IDC_LIST_DEVICE, &CTessalyDlg::OnListClick},
      {ui::Notify::DblClk, res::IDC_LIST_DEVICE, &CTessalyDlg::OnListDblClk},
      {ui::Notify::CustomDraw, res::IDC_LIST_DEVICE, &CTessalyDlg::OnListCustomDraw},
      {ui::Notify::Click, res::IDC_BTN_SAVE_LIST, &CTessalyDlg::OnSaveList},
      {ui::Notify::Click, res::IDC_BTN_IMPORT_DEVICE, &CTessalyDlg::OnImportDevice},
  };
  SetMessageMap(this, kMap);
  m_hIcon = QIcon(QString::fromUtf8(res::IconPath(res::IDR_MAINFRAME)));
  // The window manager's menu takes no items of ours, so the about box is a Help entry.
  const std::string about = res::LoadString(res::IDS_ABOUTBOX);
  if (!about.empty()) AddMenuEntry({res::kHelpMenu, about, res::IDM_ABOUTBOX, true});
}

CTessalyDlg::~CTessalyDlg() {
  // Covers a window destroyed without passing through OnCancel, which clears the flag.
  if (m_discoveryRunning) m_services.discovery.Stop();
}

bool CTessalyDlg::EndBackgroundWork(CWorkQueue::Deadline deadline) {
  // Every run page goes here; each page's wait shares the one deadline.
  const bool pagesEnded = m_dlgPatchUp.Engine().EndDevicesBy(deadline);
  const bool baseEnded = m_dlgBaseUp.Engine().EndDevicesBy(deadline);
  const bool downEnded = m_dlgLogDown.Engine().EndDevicesBy(deadline);
  m_dlgDevScan.Engine().EndDetectDevices();
  const bool scanEnded = m_dlgDevScan.Engine().EndDevicesBy(deadline);
  const bool configEnded = m_dlgDeviceConfig.EndBackgroundWorkBy(deadline);
  const bool analysisEnded = m_dlgFileAnalysis.Engine().EndBy(deadline);
  const bool workEnded = m_work.CloseBy(deadline);
  // The results are joined only after each part has been told to end. Chaining the calls
  // themselves with && would stop at the first false, and a busy patch page would leave the work
  // queue unclosed.
  return pagesEnded && baseEnded && downEnded && scanEnded && configEnded && analysisEnded && workEnded;
}

// This order differs from the tab order: the patch page is fifth here but has the first tab. A tab
// index must therefore go through m_tabPageOf, not through this list.
std::vector<const ui::CDialog*> CTessalyDlg::Pages() const {
  return {&m_dlgLogDown, &m_dlgFileAnalysis, &m_dlgDevScan, &m_dlgBaseUp,
          &m_dlgPatchUp, &m_dlgProductPage,  &m_dlgDeviceConfig};
}

void CTessalyDlg::DoDataExchange(ui::CDataExchange& dx) {
  dx.Control(res::IDC_TAB_PAGES, m_tabPages);
  dx.Control(res::IDC_LIST_DEVICE, m_listDevice);
  dx.Text(res::IDC_STATIC_VERSION, m_strVersion);
}

bool CTessalyDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // There is no skin library on this platform; the platform's own look stays.
  m_strVersion = m_services.softVersion ? m_services.softVersion() : std::string();
  SetItemText(res::IDC_STATIC_VERSION, m_strVersion);
  // One icon for both sizes: it is drawn from a scalable picture.
  if (Window()) Window()->setWindowIcon(m_hIcon);

  m_rows.Attach(m_listDevice);
  if (m_listDevice) {
    m_listDevice->InsertColumn(0, res::kColumnIp, 120);
    m_listDevice->InsertColumn(1, res::kColumnModel, 120);
    m_listDevice->InsertColumn(2, res::kColumnOsVersion, 150);
    m_listDevice->InsertColumn(3, res::kColumnSerial, 130);
  }
  m_devices.SetUp();

  m_services.discovery.Start([this](const SFoundDevice& device) {
    // On the discovery thread: only the copy crosses to the UI thread.
    m_poster.Post([this, device] { OnDeviceFound(device); });
  });
  m_discoveryRunning = true;

  InsertPageTabs();
  m_bAutoDetect = false;
  m_devices.SetSelectAll(false);
  return true;
}

// Every page that is built gets its tab, in this order; the first one is shown.
void CTessalyDlg::InsertPageTabs() {
  if (!m_tabPages) return;
  const std::pair<const char*, ui::CDialog*> tabs[] = {
      {res::kTabUpgradeSystem, &m_dlgPatchUp},   {res::kTabBaselineUpgrade, &m_dlgBaseUp},
      {res::kTabLogDownload, &m_dlgLogDown},     {res::kTabLogAnalysis, &m_dlgFileAnalysis},
      {res::kTabScanDetection, &m_dlgDevScan},   {res::kTabDocuments, &m_dlgProductPage},
      {res::kTabDeviceConfig, &m_dlgDeviceConfig},
  };
  for (const auto& [text, page] : tabs) {
    if (dynamic_cast<CPendingPage*>(page)) continue;
    m_tabPages->InsertItem(m_tabPages->GetItemCount(), text);
    page->CreateWindow(m_tabPages, true);
    PlacePage(*page);
    page->Window()->setVisible(m_tabPageOf.empty());
    m_tabPageOf.push_back(page);
  }
  m_tabPages->SetCurSel(0);
  FitTabToPages();
}

// The baseline page's rows: model and OS version as the list shows them.
std::vector<SMainDeviceRow> CTessalyDlg::CheckedMainRows() const {
  std::vector<SMainDeviceRow> rows;
  // Counting starts at 1, so row 0 is not handed to the page even when it is checked. With four
  // rows in the list, rows 1 to 3 are looked at.
  for (int row = 1; row < m_rows.Count(); ++row) {
    if (m_rows.Checked(row)) rows.push_back({m_rows.Text(row, 0), m_rows.Text(row, 1), m_rows.Text(row, 2)});
  }
  return rows;
}

// A page row without a record logs in with no account, and its login fails with the reason.
SRunDevice CTessalyDlg::AccountOf(const std::string& ip) const {
  const int index = m_devices.FindRecord(ip);
  if (index < 0) return SRunDevice{ip, "", "", 0};
  const tagAddDevInfo& r = m_devices.Records()[static_cast<size_t>(index)];
  return SRunDevice{r.m_strIp, r.m_strUser, r.m_strPassword, r.m_nPort};
}

// A page fills the tab's client area less kPageMargins, as the tab grows with the window.
void CTessalyDlg::PlacePage(ui::CDialog& page) {
  if (!page.Window() || !m_tabPages) return;
  m_tabPages->AttachPage(page.Window(), kPageMargins);
}

// The window is never smaller than shows every tab's label and every page whole.
void CTessalyDlg::FitTabToPages() {
  if (!m_tabPages) return;
  QSize need = m_tabPages->minimumSizeHint();
  const QSize margins(kPageMargins.left() + kPageMargins.right(), kPageMargins.top() + kPageMargins.bottom());
  for (const ui::CDialog* page : m_tabPageOf) need = need.expandedTo(page->MinimumSize() + margins);
  FitItem(res::IDC_TAB_PAGES, need);
}

void CTessalyDlg::OnCancel() {
  if (m_discoveryRunning) {
    // Discovery stops before the dialog closes, and the cleared flag keeps the destructor from
    // stopping it again.
    m_services.discovery.Stop();
    m_discoveryRunning = false;
  }
  CDialog::OnCancel();
}

void CTessalyDlg::OnSysCommand(int id) {
  // The low four bits of a system command are reserved for the system, so they are masked off
  // before comparing: 0x0013 counts as 0x0010.
  if ((id & 0xFFF0) == res::IDM_ABOUTBOX) {
    ui::CDialog about(res::Template(res::IDD_ABOUTBOX), m_services.ui);
    about.DoModal(Window());
  }
}

void CTessalyDlg::OnTabSelChange(ui::CNotify& n) {
  // Without a tab control the index is -1, which fails the range test and leaves the pages as they
  // are.
  const int tab = m_tabPages ? m_tabPages->GetCurSel() : -1;
  if (tab >= 0 && tab < static_cast<int>(m_tabPageOf.size())) {
    const ui::CDialog* selected = m_tabPageOf[static_cast<size_t>(tab)];
    for (const ui::CDialog* page : Pages()) {
      // Pages without a tab have no window and are passed over.
      if (page->Window()) page->Window()->setVisible(page == selected);
    }
  }
  n.result = 0;
}

void CTessalyDlg::Message(const std::string& text) { m_services.ui.MessageBox(Window(), text, res::kAppName); }

// Speaks up for a duplicate or an invalid address; an added one passes silently.
void CTessalyDlg::ReportRefusedIp(CDeviceList::AddResult result, const std::string& ip) {
  if (result == CDeviceList::AddResult::Existed) Message(FormatIpMessage(res::kIpExisted, ip));
  if (result == CDeviceList::AddResult::Invalid) Message(FormatIpMessage(kIpInvalid, ip));
}

tessaly::SDefaultPassword CTessalyDlg::DefaultPassword() const {
  // Without a source there is nothing to explain: the records get an empty password.
  if (!m_services.defaultPassword) return {tessaly::EPasswordState::Found, {}};
  return m_services.defaultPassword();
}

void CTessalyDlg::ExplainDefaultPassword(const tessaly::SDefaultPassword& password) {
  if (password.state == tessaly::EPasswordState::Found || m_bPasswordExplained) return;
  // Set before the message opens, so a call that arrives while the box is up does not open a
  // second one.
  m_bPasswordExplained = true;
  const char* pattern =
      password.state == tessaly::EPasswordState::UnsafeFile ? kPasswordFileRefused : kPasswordNotSet;
  Message(FillText(pattern, {tessaly::DefaultDevicePasswordFile()}));
}

// Queues one logout per live handle; -1 entries of devices that were not logged in are skipped.
// Each job holds the sessions object and the handle, not this window, so the sessions object has
// to outlive the queue.
void CTessalyDlg::LogOut(const std::vector<int>& handles) {
  for (int handle : handles) {
    if (handle < 0) continue;
    IDeviceSessions& sessions = m_services.sessions;
    m_work.End([&sessions, handle] { sessions.Logout(handle); });
  }
}

void CTessalyDlg::OnManualAdd(ui::CNotify&) {
  // Fetched once, so the value offered in the dialog and the explanation given afterwards come
  // from the same lookup.
  const tessaly::SDefaultPassword password = DefaultPassword();
  CAddIpDlg dlg(m_services.ui, password.value);
  if (dlg.DoModal(Window()) != ui::IDOK || dlg.m_strIp.empty()) return;
  const CDeviceList::AddResult result = m_devices.ManualAdd(EntryOf(dlg));
  ReportRefusedIp(result, dlg.m_strIp);
  if (result == CDeviceList::AddResult::Added && dlg.m_bDefaultAccount) ExplainDefaultPassword(password);
}

void CTessalyDlg::OnDeleteDevices(ui::CNotify&) {
  // DeleteChecked hands back the session handles of the records it removes, since they could not
  // be looked up afterwards.
  LogOut(m_devices.DeleteChecked());
  UpdateData(false);
}

void CTessalyDlg::OnListClick(ui::CNotify& n) {
  UpdateData(true);
  // Only a click on the check box itself counts; one on the row's text or outside the rows changes
  // no check.
  if (n.item >= 0 && n.hitFlags == ui::kHitOnItemStateIcon) m_devices.CheckBoxClicked(n.item);
  UpdateData(false);
  n.result = 0;
}

void CTessalyDlg::OnListRClick(ui::CNotify& n) {
  n.result = 0;
  // Kept for the Login command even if the edit below is cancelled. The edit goes by the list's
  // selection mark instead, and with no mark the dialog opens without a preset address.
  m_nRClickRow = n.item;
  if (!m_listDevice) return;
  const int sel = m_listDevice->GetSelectionMark();
  const tessaly::SDefaultPassword password = DefaultPassword();
  CAddIpDlg dlg(m_services.ui, password.value);
  dlg.m_strPresetIp = sel >= 0 ? m_listDevice->GetItemText(sel, 0) : std::string();
  dlg.m_nPresetPort = kPlainHttpPort;
  if (dlg.DoModal(Window()) != ui::IDOK || dlg.m_strIp.empty()) return;
  std::vector<int> loggedOut;
  const CDeviceList::AddResult result = m_devices.Edit(sel, EntryOf(dlg), loggedOut);
  ReportRefusedIp(result, dlg.m_strIp);
  if (result == CDeviceList::AddResult::Added && dlg.m_bDefaultAccount) ExplainDefaultPassword(password);
  // Edit reports the sessions that its change leaves without a record, and they are ended here.
  LogOut(loggedOut);
}

void CTessalyDlg::OnListDblClk(ui::CNotify& n) {
  if (const auto url = m_devices.WebAddress(n.item)) m_services.ui.OpenUrl(*url);
  n.result = 0;
}

void CTessalyDlg::OnListCustomDraw(ui::CNotify& n) {
  // Colours are set per cell, so the first two paint stages only ask for the next finer one: the
  // list, then the row, then each cell, which reaches the code below.
  if (n.stage == ui::kPrePaint || n.stage == ui::kItemPrePaint) {
    n.result = ui::kNotifySubItemDraw;
    return;
  }
  const SRgb colour = m_devices.RowColour(n.item);
  n.textColour = QColor(0, 0, 0);
  n.backColour = QColor(colour.r, colour.g, colour.b);
  n.result = ui::kDoDefault;
}

// Ends the record's old session before opening a new one, and resets the handle so that a failed
// login leaves the record logged out. If the library returns handle 7, the record holds 7 and the
// result is 1; if it returns -1 with error -2, the record keeps -1 and the result is -2.
int CTessalyDlg::LoginListedDevice(IDeviceSessions& sessions, tagAddDevInfo& record) {
  if (record.m_nLoginHandle >= 0) {
    sessions.Logout(record.m_nLoginHandle);
    record.m_nLoginHandle = -1;
  }
  const SLoginOutcome outcome = sessions.Login(record.m_strIp, record.m_strUser, record.m_strPassword, record.m_nPort);
  if (outcome.handle == -1) return outcome.lastError;
  record.m_nLoginHandle = outcome.handle;
  return 1;
}

void CTessalyDlg::OnLogin(ui::CNotify&) {
  if (m_nRClickRow < 0) return;
  tagAddDevInfo* record = m_devices.RecordOfRow(m_nRClickRow);
  if (!record) {
    Message(LoginResultText(0));
    return;
  }
  // The device call runs on the work queue on a copy; the result comes back by IP, since the
  // record may have moved or gone meanwhile.
  tagAddDevInfo copy = *record;
  // The copy now owns the old session, and LoginListedDevice logs it out. Left in the record as
  // well, the handle could be logged out a second time by a delete or edit made meanwhile.
  record->m_nLoginHandle = -1;
  IDeviceSessions& sessions = m_services.sessions;
  // The lambda is mutable because LoginListedDevice writes the new handle into the copy, which
  // then travels back with the result.
  m_work.Run([this, &sessions, copy]() mutable {
    const int result = LoginListedDevice(sessions, copy);
    m_poster.Post([this, &sessions, copy, result] {
      const int index = m_devices.FindRecord(copy.m_strIp);
      // After a failed login the copy holds -1, and there is nothing to store or end.
      if (copy.m_nLoginHandle >= 0) {
        if (index < 0) {
          // The record was deleted or its address changed during the login, so nobody would own
          // the new session; it is ended at once.
          const int orphan = copy.m_nLoginHandle;
          m_work.End([&sessions, orphan] { sessions.Logout(orphan); });
        } else {
          tagAddDevInfo& target = m_devices.Records()[static_cast<size_t>(index)];
          // Two logins of the same device can overlap. If the first stored 5 and this one brings
          // 8, session 5 is ended before 8 takes its place.
          if (target.m_nLoginHandle >= 0) LogOut({target.m_nLoginHandle});
          target.m_nLoginHandle = copy.m_nLoginHandle;
        }
      }
      Message(LoginResultText(result));
    });
  });
}

void CTessalyDlg::OnAutoDetect(ui::CNotify&) {
  EnableItem(res::IDC_BTN_AUTO_DETECT, false);
  m_bAutoDetect = true;
  // Devices go where the latest inquiry came from; those the page's rescan heard are reported
  // again for the list.
  if (m_dlgDeviceConfig.RescanFlag()) {
    m_dlgDeviceConfig.EndRescan();
    m_services.discovery.Clearup();
  }
  m_services.discovery.SendInquiry();
  EnableItem(res::IDC_BTN_AUTO_DETECT, true);
}

void CTessalyDlg::OnDeviceFound(const SFoundDevice& device) {
  // While the discovered-devices page rescans, what discovery hears is the page's.
  if (m_dlgDeviceConfig.RescanFlag()) {
    if (device.event >= 1 && device.event <= 4) m_dlgDeviceConfig.AddRawDevice(device);
    return;
  }
  if (!m_bAutoDetect) return;
  if (device.event != 1 && device.event != 2 && device.event != 4) return;
  // A device still at a factory or loopback address is one to set up on the page, not to run on.
  if (IsUnconfiguredAddress(device.ip)) return;
  const tessaly::SDefaultPassword password = DefaultPassword();
  if (m_devices.AddDiscovered(device.ip, device.model, device.version, device.serial, password.value))
    ExplainDefaultPassword(password);
}

unsigned CTessalyDlg::FileCodePage() const {
  // Saving and importing both take the code page from here, so a saved list reads back in the same
  // encoding while the setting stays the same.
  return m_services.fileCodePage ? m_services.fileCodePage() : 936u;
}

void CTessalyDlg::OnSaveList(ui::CNotify&) {
  ui::FileRequest request;
  request.filter = kSaveListFilter;
  request.defaultExt = "csv";
  request.initialName = "*.csv";
  const auto chosen = m_services.ui.ChooseSaveFile(Window(), request);
  // No value means the user cancelled, which needs no message.
  if (!chosen) return;
  const std::string path = ListFilePath(*chosen);
  if (!SaveDeviceListFile(path, m_rows, FileCodePage())) Message(FormatIpMessage(kSaveListFailed, path));
}

void CTessalyDlg::OnImportDevice(ui::CNotify&) {
  ui::FileRequest request;
  request.filter = kImportFilter;
  const auto chosen = m_services.ui.ChooseOpenFile(Window(), request);
  if (!chosen || chosen->empty()) return;
  std::vector<SListFileEntry> entries;
  size_t skipped = 0;
  switch (ReadDeviceListFile(*chosen, FileCodePage(), entries, &skipped)) {
    case EListFileRead::Read:
      break;
    case EListFileRead::CannotOpen:  // the engineer chose it: silence would read as nothing to do
    case EListFileRead::ReadFailed:
      Message(FillText(kImportReadFailed, {*chosen}));
      return;
    case EListFileRead::NotAFile:
      Message(FillText(kImportNotAFile, {*chosen}));
      return;
    case EListFileRead::TooLarge:
      Message(FillText(kImportTooLarge, {*chosen}));
      return;
  }
  const tessaly::SDefaultPassword password = DefaultPassword();
  const int added = m_devices.Import(entries, password.value);
  // Entries whose address is listed already are skipped lines too.
  skipped += entries.size() - static_cast<size_t>(added);
  if (added > 0)
    Message(FillText(kImportDone, {std::to_string(added), std::to_string(skipped)}));
  else
    Message(FillText(kImportNothing, {std::to_string(skipped)}));
  if (added > 0) ExplainDefaultPassword(password);
}
