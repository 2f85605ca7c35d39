// Shows the main window with a small device list, at its least size or a larger one, and saves a
// picture of one of its pages or dialogs, for checking by eye how it looks (run under Xvfb by
// scripts/screenshot).
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "fakes.h"
#include "res/ids.h"
#include "res/templates.h"
#include "shell/add_ip_dlg.h"
#include "shell/set_ip_group.h"
#include "shell/tessaly_dlg.h"
#include "ui/recording_services.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <picture.png> [tab|add|range|about] [large|logs|large-logs]\n", argv[0]);
    return 2;
  }
  QApplication app(argc, argv);
  ui::CRecordingUiServices services;
  CFakeSessions sessions;
  CFakeDiscovery discovery;
  CTessalyDlg dlg(SShellServices{services, sessions, discovery, [] { return std::string("V1.0.3"); },
                                 [] { return tessaly::SDefaultPassword{}; }, false});
  dlg.CreateWindow(nullptr, false);

  struct Device {
    const char* ip;
    const char* user;
  } devices[] = {{"192.168.10.21", ""}, {"192.168.10.22", "admin"}, {"192.168.10.23", ""}};
  for (const Device& d : devices) {
    services.QueueModal([&d](ui::CDialog& box) {
      box.Type(res::IDC_EDIT_IP, d.ip);
      box.Type(res::IDC_EDIT_USER, d.user);
      box.Type(res::IDC_EDIT_PASSWORD, d.user[0] ? "pw" : "");
      box.Click(ui::IDOK);
    });
    dlg.Click(res::IDC_BTN_MANUAL_ADD);
  }
  // A row as the discovered-devices page adds it, to show the yellow rows.
  ui::CListView* list = dlg.ListDevice();
  list->InsertItem(1, "192.168.10.30");
  for (int c = 1; c < 4; ++c) list->SetItemText(1, c, "Unknown");
  list->ClickItem(2, true);

  // What to draw: a tab's page (a number), or one of the dialogs.
  const std::string what = argc > 2 ? argv[2] : "0";
  std::unique_ptr<ui::CDialog> box;
  if (what == "add") {
    box = std::make_unique<CAddIpDlg>(services, "");
  } else if (what == "range") {
    box = std::make_unique<CSetIPGroup>(services, dlg.DeviceConfigPage());
  } else if (what == "about") {
    box = std::make_unique<ui::CDialog>(res::Template(res::IDD_ABOUTBOX), services);
  } else {
    dlg.SelectTab(res::IDC_TAB_PAGES, std::atoi(what.c_str()));
  }
  QWidget* window = dlg.Window();
  // The window's least size, or a larger one; "logs" fills the pages' logs past their foot.
  const std::string how = argc > 3 ? argv[3] : "";
  const bool large = how == "large" || how == "large-logs";
  if (how == "logs" || how == "large-logs") {
    // As a run leaves them: a status line, and logs of many devices ending in failed logins.
    const std::pair<ui::CDialog*, int> statuses[] = {
        {&dlg.PatchPage(), res::IDC_PATCH_STATUS}, {&dlg.BaseUpPage(), res::IDC_BASE_STATUS},
        {&dlg.LogDownPage(), res::IDC_DOWN_STATUS}, {&dlg.DevScanPage(), res::IDC_SCAN_STATUS},
        {&dlg.FileAnalysisPage(), res::IDC_ANALYSE_STATUS},
    };
    for (const auto& [page, id] : statuses) page->SetItemText(id, "192.168.10.3升级包打入完毕，等待重启完成\r\n");
    const std::pair<ui::CDialog*, int> logs[] = {
        {&dlg.PatchPage(), res::IDC_PATCH_LOG},     {&dlg.BaseUpPage(), res::IDC_BASE_LOG},
        {&dlg.LogDownPage(), res::IDC_DOWN_LOG},    {&dlg.DevScanPage(), res::IDC_SCAN_LOG},
        {&dlg.FileAnalysisPage(), res::IDC_ANALYSE_RESULT},
    };
    for (const auto& [page, id] : logs) {
      for (int n = 1; n <= 40; ++n) page->AppendItemText(id, "[INFO] 192.168.10." + std::to_string(n) + ":进度:50");
      std::string failed = "以下设备在尝试登录时，遇到错误：\r\n";
      for (int n = 41; n <= 48; ++n) failed += "192.168.10." + std::to_string(n) + "[ERR] 未能探测到设备可接受的连接协议未知错误\r\n";
      page->AppendItemText(id, failed);
    }
    if (auto* bar = dlg.LogDownPage().Item<QProgressBar>(res::IDC_PROGRESS_DOWN)) bar->setValue(500);
  }
  window->resize(window->minimumSize() + (large ? QSize(260, 180) : QSize()));
  window->show();
  if (box) {
    box->CreateWindow(window, false);
    window = box->Window();
    window->show();
  }
  int status = 1;
  QTimer::singleShot(800, [&] {
    QPixmap picture;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && screen) {
      picture = screen->grabWindow(window->winId());
    } else {
      picture = window->grab();
    }
    status = picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
