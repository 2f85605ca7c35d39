#include "shell/tessaly_app.h"

#include <QApplication>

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
  return 0;
}
