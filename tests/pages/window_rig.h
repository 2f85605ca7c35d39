// The program's main window over the real device factory, for the pages' end-to-end tests
// against simulated appliances: recording UI services, no discovery, no sessions of its own.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "device/connect_device.h"
#include "fixtures/sim_process.h"
#include "fixtures/ui_pump.h"
#include "res/ids.h"
#include "shell/tessaly_dlg.h"
#include "ui/recording_services.h"

namespace window_rig {

class CNoSessions final : public IDeviceSessions {
 public:
  SLoginOutcome Login(const std::string&, const std::string&, const std::string&, int) override { return {}; }
  void Logout(int) override {}
};

// A simulated appliance on the device port of the records that raises no alarm at login.
inline tessaly::test::SSimSettings Unit(std::vector<std::string> addresses, const std::string& extra = "") {
  tessaly::test::SSimSettings s;
  s.addresses = std::move(addresses);
  s.port = 2001;  // the device port of the records
  s.extra = "alarm_on_login no\n" + extra;
  return s;
}

// A run against simulated appliances ends within a minute.
inline bool PumpUntil(const std::function<bool()>& cond) { return ::PumpUntil(cond, 60000, 20); }

// The program folder of the test's environment; fails the test where none is set.
inline void Home(std::filesystem::path& home) {
  const char* folder = std::getenv("TESSALY_HOME");
  ASSERT_NE(folder, nullptr);
  home = folder;
}

// Writes a package of this name into the program folder's package/, and gives its path.
inline void WritePackage(const std::string& name, const std::string& bytes, std::filesystem::path* written = nullptr) {
  std::filesystem::path home;
  ASSERT_NO_FATAL_FAILURE(Home(home));
  const std::filesystem::path package = home / "package" / name;
  std::filesystem::create_directories(package.parent_path());
  std::ofstream(package, std::ios::binary) << bytes;
  if (written) *written = package;
}

class CMainWindow {
 public:
  CMainWindow()
      : m_shell{services, m_sessions, m_discovery, nullptr, nullptr, false,
                [](const std::string& ip, const std::string& user, const std::string& password, int port,
                   std::string& error) { return ConnectDevice(ip, user, password, port, error); }},
        dlg(m_shell) {}

  bool Create() { return dlg.CreateWindow(nullptr, false); }
  // Adds the simulator's appliances, oldest first: the list shows the newest first below
  // "Select All".
  void AddUnits(const std::vector<std::string>& ips) {
    for (const std::string& ip : ips) {
      ASSERT_EQ(dlg.Devices().ManualAdd({ip, "QMB31X", "power_admin", "simpass", 2001}),
                CDeviceList::AddResult::Added);
    }
  }
  // Checks the rows from first on ("Select All" is row 0 and has no record).
  void CheckRows(int first) {
    for (int row = first; row < dlg.ListDevice()->GetItemCount(); ++row) dlg.ListDevice()->SetCheck(row, true);
  }
  // Brings the tab of this title to the front.
  void SelectTab(const std::string& title) {
    for (int tab = 0; tab < dlg.TabPages()->GetItemCount(); ++tab) {
      if (dlg.TabPages()->GetItemText(tab) == title) dlg.SelectTab(res::IDC_TAB_PAGES, tab);
    }
  }

  ui::CRecordingUiServices services;

 private:
  CNoSessions m_sessions;
  CNoDiscovery m_discovery;
  SShellServices m_shell;

 public:
  CTessalyDlg dlg;
};

}  // namespace window_rig
