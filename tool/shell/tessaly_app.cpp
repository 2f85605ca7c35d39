#include "shell/tessaly_app.h"

#include <QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "common/program_folders.h"
#include "device/connect_device.h"
#include "shell/olvo_discovery.h"
#include "shell/sessions.h"
#include "shell/settings_source.h"
#include "shell/tessaly_dlg.h"
#include "ui/services.h"

int CTessalyApp::InitInstance(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tessaly"));
  // An installed program keeps the engineer's files in the user's folders, made on first start;
  // what cannot be made is reported by the page that needs it.
  for (const std::string& failure : tessaly::PrepareUserFolders(tessaly::GetProgramLayout()))
    std::fprintf(stderr, "tessaly: cannot prepare %s\n", failure.c_str());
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
      [sdk_wait = SettingsSdkWaitLimit()](const std::string& ip, const std::string& user,
                                          const std::string& password, int port, std::string& error) {
        return ConnectDevice(ip, user, password, port, error, tessaly::DefaultClock(), sdk_wait);
      },
      SettingsFileCodePage,
  };
  CTessalyDlg dlg(shell);
  services.RunModal(dlg, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + tessaly::CParallelEnder::ExitWaitFromEnvironment();
  if (!dlg.EndBackgroundWork(deadline)) {
    // The process ends with its window: workers still in a run (perhaps in a 300 s pause) and
    // logouts of devices that do not answer are not waited for; what was written is on disk.
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}
