// Shows the main window with a small device list and saves a picture of it, for checking
// by eye how the window looks (run under Xvfb by scripts/screenshot).
#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "fakes.h"
#include "res/ids.h"
#include "shell/tessaly_dlg.h"
#include "ui/recording_services.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <picture.png> [tab]\n", argv[0]);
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

  if (argc > 2) dlg.SelectTab(res::IDC_TAB_PAGES, std::atoi(argv[2]));  // another page than the first
  dlg.Window()->show();
  int status = 1;
  QTimer::singleShot(800, [&] {
    QPixmap picture;
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() == QLatin1String("xcb") && screen) {
      picture = screen->grabWindow(dlg.Window()->winId());
    } else {
      picture = dlg.Window()->grab();
    }
    status = picture.save(QString::fromLocal8Bit(argv[1]), "PNG") ? 0 : 1;
    QApplication::quit();
  });
  QApplication::exec();
  return status;
}
