/*
 * Drives the baseline upgrade page: a list filled from the main page's checked devices, cells that
 * can be edited in place, and the start of a run. RefreshBaseList gets each new row's cells from
 * ReadDeviceAdvice and ApplyAdviceRules; StartBaseUpgrade gives m_engine the two chosen names and
 * a function that collects the checked rows. The engine is built with this dialog as its partner,
 * and the methods for log, status, message and run state pass their control changes through
 * m_poster. Column numbers tie the methods together: 0 is the address, 2 the advice.
 */
#include "pages/base_up_dlg.h"

#include <QComboBox>
#include <QLineEdit>

#include "common/program_folders.h"
#include "pages/base_advice.h"
#include "pages/base_up_texts.h"
#include "pages/enter_rule.h"
#include "pages/red_text.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"
#include "ui/qt_text.h"

namespace {

namespace t = base_texts;

// Given settings win over the process-wide ones. The result can still be null, which is why the
// users of m_settings test it.
const tessaly::SToolSettings* OrProcessSettings(const tessaly::SToolSettings* settings) {
  return settings ? settings : tessaly::GetToolSettings();
}

std::string OrParentFolder(const std::string& folder) {
  return folder.empty() ? tessaly::GetExeParentFolder() : folder;
}

// Without settings, code page and ping wait keep the defaults of SBaseRunOptions. page is taken by
// value so that its ping function can be moved out.
SBaseRunOptions EngineOptions(const tessaly::SToolSettings* settings, const std::string& baseFolder,
                              SBasePageOptions page) {
  SBaseRunOptions options;
  options.baseFolder = baseFolder;
  options.packageFolder = page.packageFolder.empty() ? tessaly::GetPackageFolder() : page.packageFolder;
  options.ping = std::move(page.ping);
  if (settings) {
    options.fileCodePage = settings->m_nFileCodePage;
    options.pingWait = std::chrono::seconds(settings->m_nPingWaitSeconds);
  }
  return options;
}

// The combo box sorts its names; none is chosen.
void FillSorted(QComboBox* combo, const std::vector<std::string>& names) {
  if (!combo) return;
  for (const std::string& name : names) combo->addItem(ui::ToQt(name));
  combo->model()->sort(0);
  // Adding the first item to an empty combo box makes it current; the reset ensures that a version
  // is used only after the user has picked it.
  combo->setCurrentIndex(-1);
}

// Empty means nothing is chosen; StartBaseUpgrade passes that on to the engine unchecked.
std::string ChosenText(const QComboBox* combo) {
  if (!combo || combo->currentIndex() < 0) return {};
  return ui::FromQt(combo->itemText(combo->currentIndex()));
}

bool Has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

}  // namespace

// Members are initialised in the order of their declaration, so m_settings and m_strBaseFolder
// must stand before m_engine in the class: the engine's options are built from both, and options
// is moved away in that step.
CBaseUpDlg::CBaseUpDlg(ui::IUiServices& services, CheckedMainRows checked, AccountOf account,
                       DeviceConnector connect, tessaly::IClock& clock, SBasePageOptions options)
    : CDialog(res::Template(res::IDD_BASEUP), services),
      m_checkedMainRows(std::move(checked)),
      m_accountOf(std::move(account)),
      m_settings(OrProcessSettings(options.settings)),
      m_strBaseFolder(OrParentFolder(options.baseFolder)),
      m_engine(*this, std::move(connect), clock, EngineOptions(m_settings, m_strBaseFolder, std::move(options))) {
  static constexpr ui::MapEntry<CBaseUpDlg> kMap[] = {
      {ui::Notify::Click, res::IDC_BTN_BASE_START, &CBaseUpDlg::StartBaseUpgrade},
      {ui::Notify::Click, res::IDC_CHECK_BASE_ALL, &CBaseUpDlg::SelectAllDevices},
      {ui::Notify::Click, res::IDC_BTN_BASE_REFRESH, &CBaseUpDlg::OnRefresh},
      {ui::Notify::DblClk, res::IDC_LIST_BASE_DEVICES, &CBaseUpDlg::BeginCellEdit},
      {ui::Notify::Click, res::IDC_LIST_BASE_DEVICES, &CBaseUpDlg::EndCellEdit},
  };
  SetMessageMap(this, kMap);
}

// The engine holds a reference to this dialog, and the function given to it captures this, so a
// run must have ended before the members are destroyed.
CBaseUpDlg::~CBaseUpDlg() { m_engine.WaitForRun(); }

const tessaly::SToolSettings* CBaseUpDlg::Settings() const { return m_settings; }

void CBaseUpDlg::DoDataExchange(ui::CDataExchange& dx) {
  dx.Control(res::IDC_LIST_BASE_DEVICES, m_listDevices);
  dx.Control(res::IDC_COMBO_BASE_SYSTEM, m_comboSystem);
  dx.Control(res::IDC_COMBO_BASE_SERVICE, m_comboService);
}

bool CBaseUpDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  if (m_listDevices) {
    // RefreshBaseList, the cell editor and CheckedPageRows address these columns by number; a
    // change of order here must be made there too.
    m_listDevices->InsertColumn(0, t::kColumnIp, 120);
    m_listDevices->InsertColumn(1, t::kColumnVersion, 90);
    m_listDevices->InsertColumn(2, t::kColumnAdvice, 260);
    m_listDevices->InsertColumn(3, t::kColumnTarget, 70);
    m_listDevices->InsertColumn(4, t::kColumnModel, 120);
  }
  if (const tessaly::SToolSettings* settings = Settings()) {
    FillSorted(m_comboSystem, settings->m_arrVerNameA);
    FillSorted(m_comboService, settings->m_arrVerNameB);
  }
  PaintTextRed(GetDlgItem(res::IDC_BASE_WARNING));
  PaintTextRed(GetDlgItem(res::IDC_BASE_LOG));
  InstallEnterRule(Window());
  RefreshBaseList();
  EnableItem(res::IDC_BTN_BASE_START, !m_engine.IsBusy());
  return true;
}

void CBaseUpDlg::SelectAllDevices(ui::CNotify&) {
  if (!m_listDevices) return;
  const bool on = IsChecked(res::IDC_CHECK_BASE_ALL);
  for (int row = 0; row < m_listDevices->GetItemCount(); ++row) m_listDevices->SetCheck(row, on);
}

void CBaseUpDlg::OnRefresh(ui::CNotify&) { RefreshBaseList(); }

// Rebuilds the list but keeps rows whose advice cell holds the upgraded mark. The other rows are
// deleted and read anew, so their check marks and typed changes are lost.
void CBaseUpDlg::RefreshBaseList() {
  if (!m_listDevices) return;
  // The rows move, so an open edit would land in another row.
  CloseCellEditor();
  const tessaly::SToolSettings* settings = Settings();
  // Must come before the rows, which are judged against it. Without settings the previous value
  // stays.
  if (settings) m_strLatestVersion = LatestBaselineVersion(m_strBaseFolder, settings->m_arrVerNameA, settings->m_arrVerNameB);
  // Runs from the bottom up, because deleting a row shifts those below it and a forward loop would
  // skip one.
  for (int row = m_listDevices->GetItemCount() - 1; row >= 0; --row) {
    if (!Has(m_listDevices->GetItemText(row, 2), t::kUpgradedMark)) m_listDevices->DeleteItem(row);
  }
  const std::vector<SMainDeviceRow> rows = m_checkedMainRows ? m_checkedMainRows() : std::vector<SMainDeviceRow>();
  for (const SMainDeviceRow& main : rows) {
    bool listed = false;
    // Keeps a device whose marked row was retained, or that the main page names twice, from being
    // listed again.
    for (int row = 0; row < m_listDevices->GetItemCount() && !listed; ++row)
      listed = m_listDevices->GetItemText(row, 0) == main.ip;
    if (listed) continue;
    // Inserted at the top, so the cell writes below can use row 0, and a later device stands above
    // an earlier one.
    m_listDevices->InsertItem(0, main.ip);
    // Starts from the main page's model; ReadAdviceText replaces it only if it holds "UNKOWN".
    std::string version, advice, model = main.model;
    // Without settings the download path is empty, no file is found and the row shows the text for
    // a missing analysis. m_strAdviceFile is overwritten for each device, so it ends with the last
    // one's path.
    const int result = ReadDeviceAdvice(settings ? settings->m_strDownloadPath : std::string(), main.ip,
                                        m_strLatestVersion, settings ? settings->m_nFileCodePage : 936, version,
                                        advice, model, m_strAdviceFile);
    const SAdviceCells cells = ApplyAdviceRules(result, version, advice, main.osVersion, m_strLatestVersion);
    m_listDevices->SetItemText(0, 1, cells.version);
    m_listDevices->SetItemText(0, 2, cells.advice);
    m_listDevices->SetItemText(0, 3, cells.target);
    m_listDevices->SetItemText(0, 4, model);
  }
}

void CBaseUpDlg::BeginCellEdit(ui::CNotify& n) {
  if (!m_listDevices || n.item < 0 || n.item >= m_listDevices->GetItemCount() || n.subItem < 0) return;
  m_nEditRow = n.item;
  m_nEditColumn = n.subItem;
  // Row and column are already stored at this point; EndCellEdit sees column 0 and writes nothing
  // back.
  if (m_nEditColumn == 0) return;  // the IP is not editable
  if (!m_editCell) {
    // Made once and reused for later edits. As a child of the viewport it is destroyed with it,
    // and it shares the coordinates that visualRect returns.
    m_editCell = new QLineEdit(m_listDevices->viewport());
    m_editCell->setObjectName(QString::number(res::IDC_BASE_CELL_EDIT));
    m_editCell->setFont(Window()->font());
    m_editCell->setGeometry(0, 0, 200, 15);
    m_editCell->hide();
  }
  const QRect cell = m_listDevices->visualRect(m_listDevices->model()->index(m_nEditRow, m_nEditColumn));
  m_editCell->setText(ui::ToQt(m_listDevices->GetItemText(m_nEditRow, m_nEditColumn)));
  m_editCell->setGeometry(cell);
  m_editCell->show();
  m_editCell->setFocus();
}

// A click on the list ends the edit and stores the typed text in the cell.
void CBaseUpDlg::EndCellEdit(ui::CNotify&) {
  if (m_editCell) {
    m_editCell->hide();
    // The editor outlives an edit, so a click with no edit open also gets here; the indices of -1
    // then keep its old text out of the list.
    if (m_nEditColumn > 0 && m_nEditRow != -1)
      m_listDevices->SetItemText(m_nEditRow, m_nEditColumn, ui::FromQt(m_editCell->text()));
  }
  m_nEditRow = -1;
  m_nEditColumn = -1;
  UpdateData(false);
}

// Unlike EndCellEdit this drops the typed text, since its row may be about to go.
void CBaseUpDlg::CloseCellEditor() {
  if (m_editCell) m_editCell->hide();
  m_nEditRow = -1;
  m_nEditColumn = -1;
}

// The list holds no account data, so each checked address is looked up through m_accountOf;
// without that function the device goes out with empty account fields.
std::vector<SRunDevice> CBaseUpDlg::CheckedPageRows() const {
  std::vector<SRunDevice> rows;
  if (!m_listDevices) return rows;
  for (int row = 0; row < m_listDevices->GetItemCount(); ++row) {
    if (!m_listDevices->GetCheck(row)) continue;
    const std::string ip = m_listDevices->GetItemText(row, 0);
    rows.push_back(m_accountOf ? m_accountOf(ip) : SRunDevice{ip, "", "", 0});
  }
  return rows;
}

void CBaseUpDlg::StartBaseUpgrade(ui::CNotify&) {
  // The button is off while a run works; a click that still arrives changes nothing.
  if (m_engine.IsBusy()) return;
  const auto started = m_engine.StartBaseUpgrade(ChosenText(m_comboSystem), ChosenText(m_comboService),
                                                 [this] { return CheckedPageRows(); });
  // Any other result leaves the button on, so the user can correct the choice and try again.
  if (started == CBaseUpEngine::EStart::Started) EnableItem(res::IDC_BTN_BASE_START, false);
}

void CBaseUpDlg::ClearLogText(int controlId) {
  m_poster.Post([this, controlId] { SetItemText(controlId, ""); });
}

void CBaseUpDlg::AppendLogText(int controlId, const std::string& text) {
  // The text is captured by value, because the caller's string may be gone when the posted
  // function runs.
  m_poster.Post([this, controlId, text] { AppendItemText(controlId, text); });
}

void CBaseUpDlg::SetStatusText(int controlId, const std::string& text) {
  m_poster.Post([this, controlId, text] { SetItemText(controlId, text); });
}

void CBaseUpDlg::ShowMessage(const std::string& text) {
  m_poster.Post([this, text] { Services().MessageBox(Window(), text, res::kAppName); });
}

// The report that a run has ended turns the button, switched off in StartBaseUpgrade, back on.
void CBaseUpDlg::RunStateChanged(bool running) {
  m_poster.Post([this, running] { EnableItem(res::IDC_BTN_BASE_START, !running); });
}
