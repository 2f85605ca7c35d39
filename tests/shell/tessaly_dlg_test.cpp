#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QIcon>
#include <QImage>
#include <QMenuBar>
#include <QTableWidget>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "common/device_password.h"
#include "common/temp_folder.h"
#include "fakes.h"
#include "fixtures/gate.h"
#include "res/ids.h"
#include "shell/settings_source.h"
#include "shell/tessaly_dlg.h"
#include "ui/recording_services.h"

namespace {

using ui::CDialog;

// The fakes are declared before the window and so outlive it: members go in reverse order, and the
// window may still use sessions or discovery while it is destroyed.
class MainWindow : public testing::Test {
 protected:
  void SetUp() override { MakeWindow(false); }
  void MakeWindow(bool backgroundWork) {
    // The old window must be gone before the next is built on the same fakes; assigning alone
    // would construct the new one while the old one still existed.
    dlg.reset();
    dlg = std::make_unique<CTessalyDlg>(SShellServices{services, sessions, discovery, SettingsSoftVersion,
                                                       SettingsDefaultPassword, backgroundWork});
    ASSERT_TRUE(dlg->CreateWindow(nullptr, false));
    list = dlg->ListDevice();
    ASSERT_NE(list, nullptr);
  }

  // Manual Add through the device dialog, typed as the engineer types.
  void ManualAdd(const std::string& ip, const std::string& user = "", const std::string& password = "") {
    services.QueueModal([=](CDialog& d) {
      d.Type(res::IDC_EDIT_IP, ip);
      d.Type(res::IDC_EDIT_USER, user);
      d.Type(res::IDC_EDIT_PASSWORD, password);
      d.Click(ui::IDOK);
    });
    dlg->Click(res::IDC_BTN_MANUAL_ADD);
  }
  std::vector<std::string> RowIps() const {
    std::vector<std::string> out;
    for (int r = 0; r < list->GetItemCount(); ++r) out.push_back(list->GetItemText(r, 0));
    return out;
  }
  // Several rounds, so that an event posted while another is handled gets its turn too.
  void Settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }

  ui::CRecordingUiServices services;
  CFakeSessions sessions;
  CFakeDiscovery discovery;
  std::unique_ptr<CTessalyDlg> dlg;
  ui::CListView* list = nullptr;
};

TEST_F(MainWindow, StartsWithListTabVersionAndDiscovery) {
  ASSERT_EQ(list->columnCount(), 4);
  const char* headings[] = {"IP Address", "Device Model", "OS Version", "Device Serial No."};
  const int widths[] = {120, 120, 150, 130};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(list->horizontalHeaderItem(c)->text().toStdString(), headings[c]);
    EXPECT_EQ(list->columnWidth(c), widths[c]);
  }
  EXPECT_EQ(RowIps(), (std::vector<std::string>{"Select All"}));
  EXPECT_EQ(dlg->GetItemText(res::IDC_STATIC_VERSION), "V1.2.3");
  // A tab for every page that is built, in the fixed order.
  const std::vector<std::string> tabs{"Upgrade System", "Baseline Upgrade", "Log Download", "Log Analysis",
                                      "Scan and Detection", "Documents", "Device Config"};
  ASSERT_EQ(dlg->TabPages()->GetItemCount(), static_cast<int>(tabs.size()));
  for (int t = 0; t < static_cast<int>(tabs.size()); ++t) EXPECT_EQ(dlg->TabPages()->GetItemText(t), tabs[t]);
  EXPECT_EQ(dlg->TabPages()->GetCurSel(), 0);
  EXPECT_EQ(discovery.starts, 1);
  for (int shown : {res::IDC_BTN_AUTO_DETECT, res::IDC_BTN_SAVE_LIST, res::IDC_BTN_IMPORT_DEVICE}) {
    EXPECT_TRUE(dlg->IsItemVisible(shown)) << shown;
  }
  EXPECT_TRUE(dlg->IsItemVisible(res::IDC_BTN_MANUAL_ADD));
  EXPECT_EQ(dlg->Window()->windowTitle().toStdString(), "Tessaly");

  const auto pages = dlg->Pages();
  ASSERT_EQ(pages.size(), 7u);
  // Pages come in template order, the tabs in an order of their own: tab 0 shows 138, which is the
  // fifth page here. Both lists are needed to find the page behind a tab.
  const int templates[] = {129, 130, 135, 136, 138, 139, 140};
  // The template of each tab's page, in tab order; the pages not built yet have no window.
  const std::vector<int> tabTemplates{138, 136, 129, 130, 135, 139, 140};
  for (size_t i = 0; i < pages.size(); ++i) {
    EXPECT_EQ(pages[i]->Template().id, templates[i]);
    const bool tabbed = std::count(tabTemplates.begin(), tabTemplates.end(), templates[i]) > 0;
    EXPECT_EQ(pages[i]->HasWindow(), tabbed) << templates[i];
    if (!tabbed) continue;
    EXPECT_EQ(pages[i]->Window()->parentWidget(), dlg->TabPages()) << templates[i];
    EXPECT_FALSE(pages[i]->Window()->isWindow()) << templates[i];
    EXPECT_EQ(pages[i]->Window()->isHidden(), templates[i] != 138) << templates[i];
  }
  const auto pageOfTemplate = [&pages](int id) {
    for (const ui::CDialog* page : pages)
      if (page->Template().id == id) return page;
    // The cast gives both returns the same type, which a lambda without a stated return type
    // needs.
    return static_cast<const ui::CDialog*>(nullptr);
  };
  // Selecting a tab shows its page alone; tab 0 again brings the patch page back.
  for (int tab : {1, 0, static_cast<int>(tabTemplates.size()) - 1, 0}) {
    SCOPED_TRACE(tab);
    dlg->SelectTab(res::IDC_TAB_PAGES, tab);
    for (const ui::CDialog* page : pages) {
      if (!page->HasWindow()) continue;
      EXPECT_EQ(page->Window()->isHidden(), page != pageOfTemplate(tabTemplates[static_cast<size_t>(tab)]))
          << page->Template().id;
    }
  }
  EXPECT_FALSE(dlg->PatchPage().Window()->isHidden());
  // Switching tabs only hides pages; their windows must still be there afterwards.
  for (size_t i = 0; i < pages.size(); ++i)
    EXPECT_EQ(pages[i]->HasWindow(), std::count(tabTemplates.begin(), tabTemplates.end(), templates[i]) > 0);
}

// Icon 128 is the window's icon at every size the desktop asks for.
TEST_F(MainWindow, ProgramIconIsTheWindowIcon) {
  const QIcon icon = dlg->Window()->windowIcon();
  ASSERT_FALSE(icon.isNull());
  for (const int size : {16, 32, 48, 128}) {
    SCOPED_TRACE(size);
    const QImage image = icon.pixmap(size, size).toImage();
    // A QIcon may hand out a smaller picture than asked for, so the width shows that this size is
    // really provided.
    ASSERT_EQ(image.width(), size);
    EXPECT_EQ(image.pixelColor(size / 2, size / 2).alpha(), 255);  // drawn, not an empty picture
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);                  // rounded corners
  }
}

// The software version is drawn inside the "Version" box: between the frame's top and bottom
// lines and beside its caption, as the template places it. The lines are found in the box's
// own picture: rows drawn across its right half, where no caption is.
TEST_F(MainWindow, VersionTextSitsInsideItsBox) {
  auto* group = dlg->Item<QGroupBox>(res::IDC_GROUP_VERSION);
  auto* text = dlg->Item<QLabel>(res::IDC_STATIC_VERSION);
  ASSERT_NE(group, nullptr);
  ASSERT_NE(text, nullptr);
  ASSERT_EQ(text->text(), "V1.2.3");
  // Label and box are placed in the same parent, as the subtraction of their positions below
  // shows, so the version text is not in this picture and cannot be mistaken for a frame line.
  const QImage picture = group->grab().toImage();
  ASSERT_EQ(picture.height(), group->height());
  const QColor background = group->palette().color(QPalette::Window);
  std::vector<int> lines;
  // The last four pixels are left out to keep the frame's right edge from counting.
  const int from = picture.width() / 2, to = picture.width() - 4;
  for (int y = 0; y < picture.height(); ++y) {
    int drawn = 0;
    for (int x = from; x < to; ++x) drawn += picture.pixelColor(x, y) != background;
    // Eight tenths must differ from the background. With a box 100 wide the scan covers 50 to 95,
    // 46 pixels, and 37 drawn ones make a line; a vertical edge or a few stray pixels do not reach
    // that. Multiplying both sides keeps the sum in whole numbers.
    if (drawn * 10 >= (to - from) * 8) lines.push_back(y);
  }
  ASSERT_GE(lines.size(), 2u);
  // The measured rectangle starts from the baseline, so its top is negative; ascent and offset
  // bring it into the picture's coordinates, where the line rows are counted.
  const QFontMetrics metrics(text->font());
  // The label draws its text from its top edge: the glyphs lie about the baseline one ascent down.
  const QRect ink = metrics.tightBoundingRect(text->text()).translated(text->pos() - group->pos() +
                                                                       QPoint(0, metrics.ascent()));
  EXPECT_LT(lines.front(), ink.top()) << "top line " << lines.front() << ", text from " << ink.top();
  EXPECT_GT(lines.back(), ink.bottom()) << "bottom line " << lines.back() << ", text to " << ink.bottom();
  for (int y : lines) EXPECT_FALSE(y >= ink.top() && y <= ink.bottom()) << "line " << y << " through the text";
  EXPECT_GE(ink.left(), QFontMetrics(group->font()).horizontalAdvance(group->title()));
  EXPECT_LE(ink.right(), picture.width() - 2);
  EXPECT_GE(text->width(), metrics.horizontalAdvance(text->text()));  // the whole version shows
}

// Without a user the record takes the management account, the default password and port 2001; a
// typed account gets 8000.
TEST_F(MainWindow, ManualAddTwoDevicesAndRefuseADuplicate) {
  ManualAdd("10.0.0.1");                     // account left empty: the management account
  ManualAdd("10.0.0.2", "admin", "secret");  // typed account, port untouched
  ManualAdd("10.0.0.1", "x", "y");
  EXPECT_EQ(RowIps(), (std::vector<std::string>{"Select All", "10.0.0.2", "10.0.0.1"}));
  EXPECT_EQ(list->GetItemText(1, 2), "Unknown");
  EXPECT_EQ(list->GetItemText(1, 3), "Unknown");
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "IP:10.0.0.1 existed");
  EXPECT_EQ(services.messages[0].caption, "Tessaly");
  const auto& records = dlg->Devices().Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].m_strUser, "power_admin");
  EXPECT_EQ(records[0].m_strPassword, "pw3");
  EXPECT_EQ(records[0].m_nPort, 2001);
  EXPECT_EQ(records[1].m_strUser, "admin");
  EXPECT_EQ(records[1].m_nPort, 8000);
  EXPECT_EQ(records[1].m_nSource, 1);

  // No answer is queued, so the box closes as cancelled, yet it still counts as the fourth one
  // opened.
  dlg->Click(res::IDC_BTN_MANUAL_ADD);  // cancelled: nothing changes
  EXPECT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(services.modalTemplates, (std::vector<int>{132, 132, 132, 132}));
}

// A device added without an account logs in with the default password; when that is missing or
// its file is refused, the window says so once, in plain words, with where it is set.
TEST_F(MainWindow, MissingDefaultPasswordIsExplainedOnce) {
  using tessaly::EPasswordState;
  const std::string file = tessaly::DefaultDevicePasswordFile();
  const struct {
    EPasswordState state;
    std::vector<std::string> words;  // in the one message; none: no message
  } cases[] = {
      {EPasswordState::NotSet, {"No default device password", "TESSALY_DEVICE_PASSWORD", file}},
      {EPasswordState::UnsafeFile, {"is not used", "0600", "link", file, "TESSALY_DEVICE_PASSWORD"}},
      {EPasswordState::Found, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.state));
    ui::CRecordingUiServices boxes;
    CFakeDiscovery found;
    const auto password = [&c] {
      return tessaly::SDefaultPassword{c.state, c.state == EPasswordState::Found ? "pw" : ""};
    };
    CTessalyDlg window(SShellServices{boxes, sessions, found, nullptr, password, false});
    ASSERT_TRUE(window.CreateWindow(nullptr, false));
    // The order matters: the typed account comes first and must stay silent, the first add without
    // an account brings the message, and the second must not repeat it.
    const struct {
      const char* ip;
      const char* user;
    } adds[] = {{"10.0.0.2", "admin"}, {"10.0.0.1", ""}, {"10.0.0.3", ""}};
    for (const auto& a : adds) {
      boxes.QueueModal([&a](CDialog& d) {
        d.Type(res::IDC_EDIT_IP, a.ip);
        d.Type(res::IDC_EDIT_USER, a.user);
        d.Type(res::IDC_EDIT_PASSWORD, *a.user ? "secret" : "");
        d.Click(ui::IDOK);
      });
      window.Click(res::IDC_BTN_MANUAL_ADD);
      // The typed account needs no default password.
      if (*a.user) {
        EXPECT_TRUE(boxes.messages.empty());
      }
    }
    window.Click(res::IDC_BTN_AUTO_DETECT);
    // A found device needs the default password as well, yet must not raise a second message;
    // event 2 is one the window accepts.
    found.callback(SFoundDevice{"SN1", "10.0.1.2", "V2", "TQ-R2000", 2});
    Settle();
    // Three typed devices and the found one: a missing password is reported but does not keep a
    // device out.
    EXPECT_EQ(window.Devices().Records().size(), 4u);
    if (c.words.empty()) {
      EXPECT_TRUE(boxes.messages.empty());
      continue;
    }
    ASSERT_EQ(boxes.messages.size(), 1u);
    EXPECT_EQ(boxes.messages[0].caption, "Tessaly");
    for (const std::string& w : c.words) EXPECT_NE(boxes.messages[0].text.find(w), std::string::npos) << w;
  }
}

TEST_F(MainWindow, SelectAllChecksAndUnchecksThroughTheList) {
  ManualAdd("10.0.0.1");
  ManualAdd("10.0.0.2");
  list->ClickItem(0, true);
  EXPECT_TRUE(list->GetCheck(0));
  EXPECT_TRUE(list->GetCheck(1));
  EXPECT_TRUE(list->GetCheck(2));
  list->ClickItem(1, true);  // another row is still checked: Select All stays
  EXPECT_TRUE(list->GetCheck(0));
  list->ClickItem(2, true);
  EXPECT_FALSE(list->GetCheck(0));
  list->ClickItem(1, true);
  list->ClickItem(2, true);  // the last unchecked row checked by hand
  EXPECT_TRUE(list->GetCheck(0));
  list->ClickItem(0, true);
  for (int r = 0; r < 3; ++r) EXPECT_FALSE(list->GetCheck(r)) << r;
  list->ClickItem(1, false);  // outside the box: no check changes
  EXPECT_FALSE(list->GetCheck(1));
}

// The rows are Select All, .3, .2, .1, so clicks on 3 and 1 take .1 and .3. The latter holds
// handle -1, no session, and therefore only 41 is logged out; 42 must survive until its own row is
// deleted.
TEST_F(MainWindow, DeleteCheckedRowsLogsTheirSessionsOutAndKeepsTheVersion) {
  for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) ManualAdd(ip);
  auto& records = dlg->Devices().Records();
  records[0].m_nLoginHandle = 41;  // 10.0.0.1, row 3
  records[1].m_nLoginHandle = 42;  // 10.0.0.2, row 2, left in place
  list->ClickItem(3, true);
  list->ClickItem(1, true);
  dlg->Click(res::IDC_BTN_DELETE);
  EXPECT_EQ(RowIps(), (std::vector<std::string>{"Select All", "10.0.0.2"}));
  // Read without waiting: this window was made without background work, so the logout is done when
  // the click returns.
  EXPECT_EQ(sessions.logouts, (std::vector<int>{41}));
  EXPECT_EQ(dlg->Devices().DeletedIps(), (std::vector<std::string>{"10.0.0.1", "10.0.0.3"}));
  EXPECT_EQ(dlg->GetItemText(res::IDC_STATIC_VERSION), "V1.2.3");
  EXPECT_EQ(dlg->Version(), "V1.2.3");

  list->ClickItem(0, true);
  dlg->Click(res::IDC_BTN_DELETE);
  EXPECT_EQ(RowIps(), (std::vector<std::string>{"Select All"}));
  EXPECT_FALSE(list->GetCheck(0));
  EXPECT_EQ(sessions.logouts, (std::vector<int>{41, 42}));
  EXPECT_EQ(dlg->GetItemText(res::IDC_STATIC_VERSION), "V1.2.3");
}

// Deleted devices' sessions end together away from the UI thread, so one that does not answer
// costs its own time-out only; closing waits for them until its deadline, and a window that
// goes waits for them only its bound.
TEST_F(MainWindow, LogoutsRunTogetherAndClosingWaitsOnlyItsDeadline) {
  MakeWindow(true);
  CGate gate;
  // Holds a logout at the gate after it is recorded, like a device that does not answer.
  sessions.onLogout = [&gate] { gate.Pass(); };
  for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) ManualAdd(ip);
  auto& records = dlg->Devices().Records();
  for (size_t i = 0; i < records.size(); ++i) records[i].m_nLoginHandle = 41 + static_cast<int>(i);
  list->ClickItem(0, true);
  dlg->Click(res::IDC_BTN_DELETE);  // comes back while every logout still waits
  EXPECT_EQ(RowIps(), (std::vector<std::string>{"Select All"}));
  // Three at the gate at once shows that they run side by side; one after another, only the first
  // would arrive and this wait would fail.
  ASSERT_TRUE(gate.WaitFor(3));
  // False means that the 50 ms ran out with work left.
  EXPECT_FALSE(dlg->EndBackgroundWork(std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
  dlg.reset();  // a window waiting for the logouts would stay here for good
  gate.Open();
  // The hook holds the gate by reference, so all three must be through before this function ends
  // and takes the gate with it.
  ASSERT_TRUE(gate.WaitPassed(3));
  std::vector<int> logouts = sessions.Logouts();
  // Parallel logouts are recorded in no fixed order, so only the set of handles is compared.
  std::sort(logouts.begin(), logouts.end());
  EXPECT_EQ(logouts, (std::vector<int>{41, 42, 43}));
}

TEST_F(MainWindow, ClosingWithNothingUnderWayEndsAtOnce) {
  MakeWindow(true);
  ManualAdd("10.0.0.1");
  dlg->Devices().Records()[0].m_nLoginHandle = 5;
  list->ClickItem(0, true);
  dlg->Click(res::IDC_BTN_DELETE);
  // Twenty seconds is only the upper limit. True means the logout has finished, so its record can
  // be read right after.
  EXPECT_TRUE(dlg->EndBackgroundWork(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  EXPECT_EQ(sessions.Logouts(), (std::vector<int>{5}));
}

// The right click opens the edit box for that row, so the answer is queued before it. Keeping the
// address replaces the device: session 9 ends, the address is remembered as deleted, the new
// record comes last with handle -1 and its row comes first below Select All.
TEST_F(MainWindow, RightClickEditOfTheSelectedRow) {
  for (const char* ip : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) ManualAdd(ip);
  dlg->Devices().Records()[0].m_nLoginHandle = 9;
  // Row 3 holds 10.0.0.1; the edit keeps the IP and types an account.
  services.QueueModal([](CDialog& d) {
    EXPECT_EQ(d.GetItemText(res::IDC_EDIT_IP), "10.0.0.1");
    EXPECT_EQ(d.GetItemText(res::IDC_EDIT_PORT), "8006");
    d.Type(res::IDC_EDIT_USER, "admin");
    d.Type(res::IDC_EDIT_PASSWORD, "pw");
    d.Click(ui::IDOK);
  });
  list->RightClickItem(3);
  EXPECT_EQ(dlg->RClickRow(), 3);
  EXPECT_EQ(RowIps(), (std::vector<std::string>{"Select All", "10.0.0.1", "10.0.0.3", "10.0.0.2"}));
  const auto& records = dlg->Devices().Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records.back().m_strIp, "10.0.0.1");
  EXPECT_EQ(records.back().m_nPort, 8006);
  EXPECT_EQ(records.back().m_nLoginHandle, -1);
  EXPECT_EQ(sessions.logouts, (std::vector<int>{9}));
  EXPECT_EQ(dlg->Devices().DeletedIps(), (std::vector<std::string>{"10.0.0.1"}));

  // Editing row 2 onto another device's address is refused.
  services.QueueModal([](CDialog& d) {
    d.Type(res::IDC_EDIT_IP, "10.0.0.2");
    d.Click(ui::IDOK);
  });
  list->RightClickItem(2);
  EXPECT_EQ(services.messages.back().text, "IP:10.0.0.2 existed");
  EXPECT_EQ(list->GetItemCount(), 4);
}

TEST_F(MainWindow, DoubleClickOpensTheWebPage) {
  ManualAdd("10.0.0.1", "admin", "pw");
  services.QueueModal([](CDialog& d) {  // the edit gives port 8006
    d.Type(res::IDC_EDIT_USER, "admin");
    d.Click(ui::IDOK);
  });
  list->RightClickItem(1);
  ManualAdd("10.0.0.2", "admin", "pw");
  list->InsertItem(1, "10.0.0.3");  // a row without a record
  // rows: Select All, 10.0.0.3, 10.0.0.2 (8000), 10.0.0.1 (8006)
  for (int row : {0, 1, 2, 3}) list->DoubleClickItem(row);
  // Four double clicks but three addresses: the Select All row opens nothing. The record with port
  // 8006 gets plain http; the row without a record gets https like the one with port 8000.
  EXPECT_EQ(services.openedUrls,
            (std::vector<std::string>{"https://10.0.0.3:2004", "https://10.0.0.2:2004", "http://10.0.0.1:2004"}));
}

TEST_F(MainWindow, RowColours) {
  ManualAdd("10.0.0.1");
  ManualAdd("10.0.0.2");
  list->InsertItem(1, "10.0.0.3");
  list->SetItemText(1, 1, "Unknown");
  struct Case {
    int row;
    QColor back;
  } cases[] = {{0, QColor(255, 255, 255)}, {1, QColor(255, 255, 0)}, {2, QColor(255, 255, 255)},
               {3, QColor(169, 169, 169)}};
  for (const Case& c : cases) {
    for (int column = 0; column < 4; ++column) {
      const auto [text, back] = list->CellColours(c.row, column);
      EXPECT_EQ(back, c.back) << c.row;
      EXPECT_EQ(text, QColor(0, 0, 0));
    }
  }
}

// A login gives a handle and a code. With handle 7 it has worked; with -1 the code chooses the
// text: -101, -2 and -1 have their own, while -10 and even 0 fall to the unknown cause.
TEST_F(MainWindow, LoginCommandTexts) {
  struct Case {
    SLoginOutcome outcome;
    const char* text;
    int handle;
  } cases[] = {
      {{7, 0}, "登录成功！", 7},
      {{-1, -101}, "登录失败！该存储软件版本不支持使用该工具！", -1},
      {{-1, -2}, "登录失败！登录过于频繁，请稍后重试！", -1},
      {{-1, -1}, "登录失败！用户名、密码或端口号错误！", -1},
      {{-1, -10}, "登录失败！未知原因！", -1},
      {{-1, 0}, "登录失败！未知原因！", -1},
  };
  ManualAdd("10.0.0.1");
  list->RightClickItem(1);  // the edit is cancelled; the row is remembered
  for (const Case& c : cases) {
    services.messages.clear();
    sessions.outcomes["10.0.0.1"] = c.outcome;
    dlg->SendCommand(res::ID_DEVICE_LOGIN);
    // The result may reach the window through its event loop, so the events run before the message
    // is counted.
    Settle();
    ASSERT_EQ(services.messages.size(), 1u) << c.text;
    EXPECT_EQ(services.messages[0].text, c.text);
    EXPECT_EQ(dlg->Devices().Records()[0].m_nLoginHandle, c.handle) << c.text;
  }
  EXPECT_EQ(sessions.logins.front(), "10.0.0.1|power_admin|pw3|2001");
  // A failed login leaves -1 in the record, so the later attempts have no session to end.
  EXPECT_EQ(sessions.logouts, (std::vector<int>{7}));  // the second login ends the first session

  list->InsertItem(1, "10.0.0.9");  // no record behind this row
  list->RightClickItem(1);
  services.messages.clear();
  dlg->SendCommand(res::ID_DEVICE_LOGIN);
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "登录失败！未知原因！");
}

TEST_F(MainWindow, AboutBoxFromTheHelpEntry) {
  ASSERT_NE(dlg->MenuBar(), nullptr);
  const auto menus = dlg->MenuBar()->actions();
  ASSERT_EQ(menus.size(), 1);
  ASSERT_NE(menus[0]->menu(), nullptr);
  const auto entries = menus[0]->menu()->actions();
  ASSERT_EQ(entries.size(), 1);
  EXPECT_EQ(entries[0]->text().toStdString(), "关于 Tessaly(&A)...");
  entries[0]->trigger();
  dlg->SendSysCommand(0xF020);  // another window command opens nothing
  EXPECT_EQ(services.modalTemplates, (std::vector<int>{100}));
}

TEST_F(MainWindow, AutoDetectAndFoundDevicesReachTheList) {
  ASSERT_TRUE(discovery.callback);
  const SFoundDevice early{"SN0", "10.0.1.1", "V1", "TQ-R2000", 1};
  discovery.callback(early);  // before Auto Detect nothing is added
  Settle();
  EXPECT_EQ(list->GetItemCount(), 1);
  dlg->Click(res::IDC_BTN_AUTO_DETECT);
  EXPECT_EQ(discovery.inquiries, 1);
  EXPECT_TRUE(dlg->AutoDetect());
  EXPECT_TRUE(dlg->IsItemEnabled(res::IDC_BTN_AUTO_DETECT));
  std::thread library([&] {
    discovery.callback(SFoundDevice{"SN1", "10.0.1.2", "V2", "TQ-R2000", 2});
    discovery.callback(SFoundDevice{"SN2", "10.0.1.3", "V2", "QMB31X", 1});   // model refused
    discovery.callback(SFoundDevice{"SN3", "10.0.1.4", "V2", "TQ-R2000", 3}); // event refused
    // Not set up yet: the discovered-devices page's business, never the list's.
    for (const char* unset : {"0.0.0.0", "127.0.0.1", "192.168.0.100", "192.168.0.101"})
      discovery.callback(SFoundDevice{"SN4", unset, "V2", "TQ-R2000", 1});
  });
  library.join();
  Settle();
  ASSERT_EQ(RowIps(), (std::vector<std::string>{"Select All", "10.0.1.2"}));
  EXPECT_EQ(list->GetItemText(1, 2), "V2");
  EXPECT_EQ(list->GetItemText(1, 3), "SN1");
  EXPECT_EQ(dlg->Devices().Records()[0].m_nSource, 0);
}

TEST_F(MainWindow, SaveListAndImportItBack) {
  CTempFolder dir;
  ManualAdd("10.0.0.1");
  ManualAdd("10.0.0.2");
  list->SetItemText(2, 1, "=M1");  // row of 10.0.0.1
  services.QueueSaveFile(dir.Join("list"));
  dlg->Click(res::IDC_BTN_SAVE_LIST);
  ASSERT_EQ(services.fileRequests.size(), 1u);
  EXPECT_EQ(services.fileRequests[0].filter, "存储信息文件 (*.csv)|*.csv|所有文件 (*.*)|*.*||");
  EXPECT_EQ(services.fileRequests[0].defaultExt, "csv");
  EXPECT_EQ(services.fileRequests[0].initialName, "*.csv");
  const std::string saved = CTempFolder::Read(dir.Join("list.csv"));
  EXPECT_NE(saved.find("\r\n10.0.0.2,\r\n10.0.0.1,'=M1\r\n"), std::string::npos);
  EXPECT_TRUE(services.messages.empty());

  services.QueueSaveFile(dir.Join("no/such/folder/list.csv"));
  dlg->Click(res::IDC_BTN_SAVE_LIST);
  EXPECT_EQ(services.MessageTexts(),
            (std::vector<std::string>{"设备列表保存失败：" + dir.Join("no/such/folder/list.csv")}));

  // Into a list that holds 10.0.0.2 only: 10.0.0.1 comes back with its model and the management account.
  list->SetCheck(2, true);
  dlg->Click(res::IDC_BTN_DELETE);
  services.messages.clear();
  services.QueueOpenFile(dir.Join("list.csv"));
  dlg->Click(res::IDC_BTN_IMPORT_DEVICE);
  EXPECT_EQ(services.fileRequests.back().filter, "Describe Files (*.csv)|*.csv|All Files (*.*)|*.*||");
  EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{"导入成功，共导入1台设备，跳过1行"}));
  EXPECT_EQ(RowIps(), (std::vector<std::string>{"Select All", "10.0.0.1", "10.0.0.2"}));
  EXPECT_EQ(list->GetItemText(1, 1), "=M1");
  EXPECT_EQ(list->GetItemText(1, 2), "Unknown");
  const auto& records = dlg->Devices().Records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].m_strIp, "10.0.0.1");
  EXPECT_EQ(records[1].m_strPassword, "pw3");

  // Nothing new, junk, a pipe, an oversized file and files that cannot be opened: no success, and
  // each is said.
  const std::string fifo = dir.Join("pipe.csv");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string big(17u << 20, ' ');
  const struct {
    std::string path;
    std::string message;
  } refused[] = {
      {dir.Join("list.csv"), "未导入任何设备，跳过2行"},
      {dir.Write("junk.bin", "\x7f" "ELF\x02\x01\n\x01\x02,\x03\nab\xfe\xfe\n"), "未导入任何设备，跳过2行"},
      {fifo, "导入失败：" + fifo + "不是普通文件"},
      {dir.Write("big.csv", big), "导入失败：文件" + dir.Join("big.csv") + "超过16MB，不是设备列表文件"},
      {dir.Join("missing.csv"), "导入失败：读取文件" + dir.Join("missing.csv") + "出错"},
      {dir.Join("list.csv/inner.csv"), "导入失败：读取文件" + dir.Join("list.csv/inner.csv") + "出错"},
  };
  for (const auto& r : refused) {
    services.messages.clear();
    services.QueueOpenFile(r.path);
    dlg->Click(res::IDC_BTN_IMPORT_DEVICE);
    EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{r.message})) << r.path;
    EXPECT_EQ(list->GetItemCount(), 3);
  }
  // Root opens a file of mode 000 all the same; the missing file above stands in for it then.
  if (::geteuid() != 0) {
    const std::string locked = dir.Write("locked.csv", "设备IP\r\n10.0.0.9,M\r\n");
    ::chmod(locked.c_str(), 0);
    services.messages.clear();
    services.QueueOpenFile(locked);
    dlg->Click(res::IDC_BTN_IMPORT_DEVICE);
    EXPECT_EQ(services.MessageTexts(), (std::vector<std::string>{"导入失败：读取文件" + locked + "出错"}));
    EXPECT_EQ(list->GetItemCount(), 3);
  }
}

// Escape and Enter inside a page leave the page in its tab and the program running.
TEST_F(MainWindow, EscapeAndEnterInAPageLeaveItShown) {
  dlg->Window()->show();
  for (int tab = 0; tab < dlg->TabPages()->GetItemCount(); ++tab) {
    dlg->SelectTab(res::IDC_TAB_PAGES, tab);
    Settle();
    const CDialog* page = dlg->Pages()[0];
    for (const CDialog* p : dlg->Pages()) {
      if (p->Window() && p->Window()->isVisible()) page = p;
    }
    SCOPED_TRACE(page->Template().id);
    QWidget* inside = nullptr;
    for (QWidget* w : page->Window()->findChildren<QWidget*>()) {
      if (w->isVisible() && w->focusPolicy() != Qt::NoFocus) inside = w;
    }
    ASSERT_NE(inside, nullptr);
    inside->setFocus();
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(inside, key);
    Settle();
    EXPECT_TRUE(page->Window()->isVisible());
    EXPECT_FALSE(page->IsEnded());
  }
  EXPECT_FALSE(dlg->IsEnded());
  EXPECT_EQ(discovery.stops, 0);
  EXPECT_TRUE(services.modalTemplates.empty());  // Enter pressed no main-window button either
  // Escape on the main window's own controls still closes it after discovery has stopped.
  dlg->GetDlgItem(res::IDC_BTN_DELETE)->setFocus();
  QTest::keyClick(dlg->GetDlgItem(res::IDC_BTN_DELETE), Qt::Key_Escape);
  EXPECT_EQ(discovery.stops, 1);
  EXPECT_TRUE(dlg->IsEnded());
}

TEST_F(MainWindow, EscapeStopsDiscoveryAndEnds) {
  // Escape has to stop discovery while the window still exists; destroying the window later must
  // not do it again.
  dlg->PressEscape();
  EXPECT_EQ(discovery.stops, 1);
  EXPECT_TRUE(dlg->IsEnded());
  EXPECT_EQ(dlg->Result(), ui::IDCANCEL);
  dlg.reset();
  EXPECT_EQ(discovery.stops, 1);  // not stopped twice
}

}  // namespace
