#include "pages/dev_scan.h"

#include <QLabel>
#include <QWidget>

#include "common/program_folders.h"
#include "common/tool_settings.h"
#include "pages/red_text.h"
#include "pages/scan_texts.h"
#include "res/ids.h"
#include "res/templates.h"
#include "res/texts.h"
#include "ui/run_text.h"

namespace {

SScanOptions EngineOptions(SScanPageOptions page) {
  SScanOptions options;
  options.packageFolder = page.packageFolder.empty() ? tessaly::GetPackageFolder() : page.packageFolder;
  options.schemaHost = page.schemaHost;
  // The page's own host wins, then the one in the settings record; the built-in default serves
  // when there is no record.
  if (options.schemaHost.empty()) {
    const tessaly::SToolSettings* settings = tessaly::GetToolSettings();
    options.schemaHost = settings ? settings->m_strXmlSchemaHost : tessaly::kDefaultXmlSchemaHost;
  }
  options.calendarSeconds = std::move(page.calendarSeconds);
  return options;
}

}  // namespace

CDevScan::CDevScan(ui::IUiServices& services, CheckedDevices checked, DeviceConnector connect,
                   tessaly::IClock& clock, SScanPageOptions options)
    : CDialog(res::Template(res::IDD_DEVSCAN), services),
      m_checkedDevices(std::move(checked)),
      m_engine(*this, std::move(connect), clock, EngineOptions(std::move(options))) {
  // A button reaches its handler only through this table, so a new one needs an entry here as well
  // as a method.
  static constexpr ui::MapEntry<CDevScan> kMap[] = {
      {ui::Notify::Click, res::IDC_BTN_QUICK_SCAN, &CDevScan::OnQuickScan},
      {ui::Notify::Click, res::IDC_BTN_FULL_SCAN, &CDevScan::OnFullScan},
      {ui::Notify::Click, res::IDC_BTN_LONG_DETECT, &CDevScan::OnLongDetect},
      {ui::Notify::Click, res::IDC_BTN_SHORT_DETECT, &CDevScan::OnShortDetect},
      {ui::Notify::Click, res::IDC_BTN_QUERY_DETECT, &CDevScan::OnQueryDetect},
      {ui::Notify::Click, res::IDC_BTN_STOP_DETECT, &CDevScan::OnStopDetect},
  };
  SetMessageMap(this, kMap);
}

// Waits in the body, while all members still exist: a working run calls the view methods, which
// use the poster and the log text.
CDevScan::~CDevScan() { m_engine.WaitForRun(); }

bool CDevScan::OnInitDialog() {
  CDialog::OnInitDialog();
  // The page's statics wrap their lines at the control's edge, as the notes are written for.
  for (QLabel* label : Window()->findChildren<QLabel*>()) label->setWordWrap(true);
  PaintTextRed(GetDlgItem(res::IDC_BTN_FULL_SCAN));
  PaintTextRed(GetDlgItem(res::IDC_SCAN_LOG));
  // Taken from the engine's state, so a page initialised during a run shows the matching buttons
  // off.
  EnableScanButtons(!m_engine.IsBusy());
  EnableDetectButtons(!m_engine.IsDetecting());
  return true;
}

// The quick and the full scan differ only in their minutes, 5 against 15.
void CDevScan::OnQuickScan(ui::CNotify&) { StartScan(5); }
void CDevScan::OnFullScan(ui::CNotify&) { StartScan(15); }
void CDevScan::OnLongDetect(ui::CNotify&) { StartDetect(scan_texts::kTypeTotal); }
void CDevScan::OnShortDetect(ui::CNotify&) { StartDetect(scan_texts::kTypeSimple); }
void CDevScan::OnQueryDetect(ui::CNotify&) { m_engine.QueryDetectProgress(); }
void CDevScan::OnStopDetect(ui::CNotify&) { m_engine.StopDetect(); }

void CDevScan::StartScan(int minutes) {
  // The buttons are off while a scan works; a click that still arrives changes nothing.
  if (m_engine.IsBusy()) return;
  // Set before the start, so that the run begins with the minutes of this click.
  m_engine.SetScanMinutes(minutes);
  if (m_engine.StartScan(m_checkedDevices)) EnableScanButtons(false);  // at once; the run's end turns them on
}

// Reads the checked devices at once and passes the list, where StartScan passes the callback.
// Without a callback the list is empty. The buttons are left to DetectStateChanged.
void CDevScan::StartDetect(const char* type) {
  if (m_engine.IsDetecting()) return;
  m_engine.StartDetect(type, m_checkedDevices ? m_checkedDevices() : std::vector<SRunDevice>());
}

void CDevScan::EnableScanButtons(bool enable) {
  EnableItem(res::IDC_BTN_QUICK_SCAN, enable);
  EnableItem(res::IDC_BTN_FULL_SCAN, enable);
}

void CDevScan::EnableDetectButtons(bool enable) {
  EnableItem(res::IDC_BTN_LONG_DETECT, enable);
  EnableItem(res::IDC_BTN_SHORT_DETECT, enable);
}

void CDevScan::ClearLogText(int controlId) {
  m_poster.Post([this, controlId] {
    // The text and the control are cleared together; otherwise the next append would bring the old
    // log back.
    m_strLog.clear();
    SetItemText(controlId, "");
  });
}

// Both the log area and the status line show the whole log text when it grows through them.
void CDevScan::AppendLogText(int controlId, const std::string& text) {
  m_poster.Post([this, controlId, text] {
    ui::AppendEntry(m_strLog, text);
    SetItemText(controlId, m_strLog);
  });
}

void CDevScan::SetStatusText(int controlId, const std::string& text) {
  // Replaces what the control shows but leaves m_strLog alone, so a later append to the same
  // control shows the whole log again.
  m_poster.Post([this, controlId, text] { SetItemText(controlId, text); });
}

void CDevScan::ShowMessage(const std::string& text) {
  m_poster.Post([this, text] { Services().MessageBox(Window(), text, res::kAppName); });
}

void CDevScan::RunStateChanged(bool running) {
  // Turns the buttons back on when the run ends, which undoes the switch-off made in StartScan.
  m_poster.Post([this, running] { EnableScanButtons(!running); });
}

void CDevScan::DetectStateChanged(bool running) {
  m_poster.Post([this, running] { EnableDetectButtons(!running); });
}
