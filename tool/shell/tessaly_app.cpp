#include "shell/tessaly_app.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

#include "device/connect_device.h"
#include "shell/olvo_discovery.h"
#include "shell/sessions.h"
#include "shell/settings_source.h"
#include "shell/tessaly_dlg.h"
#include "ui/services.h"

int CTessalyApp::InitInstance(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  ui::CQtUiServices services;
  CQuorvexSessions sessions;
  COlvoDiscovery discovery;
  SShellServices shell{
      services,
      sessions,
      discovery,
      SettingsSoftVersion,
      SettingsDefaultPassword,
      true,
      [](const std::string& ip, const std::string& user, const std::string& password, int port,
         std::string& error) { return ConnectDevice(ip, user, password, port, error); },
  };
  CTessalyDlg dlg(shell);
  services.RunModal(dlg, nullptr);
  if (dlg.PatchPage().Engine().IsBusy()) {
    // The process ends with its window: workers still in a run (perhaps in a 300 s pause) are not
    // waited for, as they are not logged out; what they wrote is on disk already.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}
