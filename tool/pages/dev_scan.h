// The "Scan and Detection" page: the device scan (quick or full) and new-product detection for
// the devices checked on the main window.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/clock.h"
#include "pages/dev_scan_engine.h"
#include "ui/dialog.h"
#include "ui/ui_thread.h"

struct SScanPageOptions {
  std::string packageFolder;  // empty: the program's package folder
  std::string schemaHost;     // empty: the settings record's
  std::function<long long()> calendarSeconds;  // empty: the system's calendar time
};

class CDevScan final : public ui::CDialog, private IScanView {
 public:
  // The checked devices of the main window, read on the UI thread when a run starts.
  using CheckedDevices = std::function<std::vector<SRunDevice>()>;

  CDevScan(ui::IUiServices& services, CheckedDevices checked, DeviceConnector connect,
           tessaly::IClock& clock = tessaly::DefaultClock(), SScanPageOptions options = {});
  ~CDevScan() override;

  CDevScanEngine& Engine() { return m_engine; }

 protected:
  bool OnInitDialog() override;
  // Enter and Escape would end the page and leave an empty tab: the page stays.
  void OnOK() override {}
  void OnCancel() override {}

 private:
  void OnQuickScan(ui::CNotify&);
  void OnFullScan(ui::CNotify&);
  void OnLongDetect(ui::CNotify&);
  void OnShortDetect(ui::CNotify&);
  void OnQueryDetect(ui::CNotify&);
  void OnStopDetect(ui::CNotify&);
  void StartScan(int minutes);
  void StartDetect(const char* type);
  void EnableScanButtons(bool enable);
  void EnableDetectButtons(bool enable);

  // Delivered on the UI thread, in call order.
  void ClearLogText(int controlId) override;
  void AppendLogText(int controlId, const std::string& text) override;
  void SetStatusText(int controlId, const std::string& text) override;
  void ShowMessage(const std::string& text) override;
  void RunStateChanged(bool running) override;
  void DetectStateChanged(bool running) override;

  CheckedDevices m_checkedDevices;
  std::string m_strLog;  // the page's log text as shown; a control given it shows it whole
  ui::CUiPoster m_poster;
  // Declared last: its worker is joined before the poster it posts through goes.
  CDevScanEngine m_engine;
};
