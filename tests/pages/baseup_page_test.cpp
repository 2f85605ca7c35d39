// The baseline-upgrade page driven by control id: its device list built from analysed logs, the
// cell editor, the version lists and a run over the rows checked on the page.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>

#include "common/temp_folder.h"
#include "pages/base_up_dlg.h"
#include "pages/base_up_texts.h"
#include "res/ids.h"
#include "run_fakes.h"
#include "ui/recording_services.h"

namespace {

namespace t = base_texts;
using Seq = std::vector<std::string>;

// Sets up the page with two baseline sets and three analysed logs on disk, and with fake devices
// behind its connector. A test fills mainRows and clicks refresh, which reads them through a
// callback and builds the list from them and the logs. Later clicks then edit cells, choose
// versions or start a run. The run reports back through events, so tests that start one have to
// pump until the controls show the result.
class BasePage : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* set : {"QMBV3.1_NVR", "QMBV3.2_NVR"}) {
      base.Write(std::string(set) + "/COM.ini", "[TOTALNUM]\r\nnum=1\r\n[PAG1]\r\nname=a.bin\r\n");
      base.Write(std::string(set) + "/ALLPAG/a.bin", "AAAA");
    }
    // One log is behind the latest version and names a model, one is at the latest, and the third
    // belongs to an address that only begins like the first, so a loose match would give the first
    // device the wrong version.
    logs.Write("0305/10.0.0.1.log.txt", "存储运行正常\r\n型号 TQ-R316\r\n软件版本 QMB V3.1\r\n");
    logs.Write("0305/10.0.0.3.log.txt", "软件版本 QMB V3.2\r\n");
    logs.Write("0305/10.0.0.15.log.txt", "版本 SAN 1\r\n");
    // Given newest first, so the ascending order in the combo box has to come from the page.
    settings.m_arrVerNameA = {"QMBV3.2", "QMBV3.1"};
    settings.m_arrVerNameB = {"NVR"};
    settings.m_strDownloadPath = logs.Path();
    settings.m_nFileCodePage = 936;
    factory.units["10.0.0.1"] = {};
    factory.units["10.0.0.3"] = {};
    SBasePageOptions options;
    options.settings = &settings;
    options.baseFolder = base.Path();
    options.packageFolder = packages.Path() + "/";
    // Answers at once, so no run here waits for a restart.
    options.ping = [](const std::string&) { return true; };
    page = std::make_unique<CBaseUpDlg>(
        services, [this] { return mainRows; },
        [this](const std::string& ip) {
          // Keeps the order in which the page asks for accounts, which shows the rows that take
          // part in a run.
          accounts.push_back(ip);
          return SRunDevice{ip, "power_admin", "pw", 2001};
        },
        factory.Connector(), clock, options);
    ASSERT_TRUE(page->CreateWindow(nullptr, true));
    list = page->ListDevices();
    ASSERT_NE(list, nullptr);
  }
  // The page goes before the rows, settings, factory and clock that its callbacks and options
  // refer to.
  void TearDown() override { page.reset(); }
  // Pumps events for at most 20 s, and once more after success, so updates still queued reach the
  // controls before they are read.
  bool PumpUntil(const std::function<bool()>& cond) {
    QElapsedTimer timer;
    timer.start();
    while (!cond()) {
      if (timer.elapsed() > 20000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    return true;
  }
  // The five columns are address, version, advice, target version and model.
  Seq Row(int row) {
    Seq cells;
    for (int c = 0; c < 5; ++c) cells.push_back(list->GetItemText(row, c));
    return cells;
  }
  QComboBox* Combo(int id) { return page->Item<QComboBox>(id); }

  ui::CRecordingUiServices services;
  CEventRecord record;
  CFakeFactory factory{record};
  CRecordingClock clock{record};
  CTempFolder base, logs, packages;
  tessaly::SToolSettings settings;
  std::vector<SMainDeviceRow> mainRows;
  Seq accounts;
  std::unique_ptr<CBaseUpDlg> page;
  ui::CListView* list = nullptr;
};

// Rows come out in the reverse of the main list's order. Each one combines its log with the rules:
// the .3 device is at the latest version and has no state line, so its advice is empty; .2 has no
// log; .1 is older and runs 9.1.2, which sets its target. Its model "UNKOWN" is replaced by the
// one in the log.
TEST_F(BasePage, RefreshBuildsRowsByTheAdviceRules) {
  EXPECT_EQ(list->GetItemCount(), 0);
  EXPECT_EQ(page->LatestVersion(), "QMBV3.2");
  mainRows = {{"10.0.0.1", "UNKOWN", "9.1.2"}, {"10.0.0.2", "Unknown", "Unknown"}, {"10.0.0.3", "M3", "x"}};
  page->Click(res::IDC_BTN_BASE_REFRESH);
  ASSERT_EQ(list->GetItemCount(), 3);
  EXPECT_EQ(Row(0), (Seq{"10.0.0.3", "QMBV3.2", "", "", "M3"}));
  EXPECT_EQ(Row(1), (Seq{"10.0.0.2", "", t::kNoAnalysis, "", "Unknown"}));
  EXPECT_EQ(Row(2), (Seq{"10.0.0.1", "QMBV3.1", t::kAdviseLatest, t::kTarget912, "TQ-R316"}));
  EXPECT_FALSE(list->GetCheck(0) || list->GetCheck(1) || list->GetCheck(2));

  // A row marked upgraded stays as it is; the others are built again from the main list.
  list->SetItemText(1, 2, "已升级成功");
  list->SetItemText(0, 1, "edited");
  // The first device has left the main list and its row goes. The .2 device now has another model
  // there, but its kept row still shows the old one and is not added a second time.
  mainRows = {{"10.0.0.2", "M2", ""}, {"10.0.0.3", "M3", "x"}};
  page->Click(res::IDC_BTN_BASE_REFRESH);
  ASSERT_EQ(list->GetItemCount(), 2);
  EXPECT_EQ(Row(0), (Seq{"10.0.0.3", "QMBV3.2", "", "", "M3"}));
  EXPECT_EQ(Row(1), (Seq{"10.0.0.2", "", "已升级成功", "", "Unknown"}));

  mainRows.clear();
  page->Click(res::IDC_BTN_BASE_REFRESH);
  // The upgraded row stays even when the main list is empty.
  EXPECT_EQ(list->GetItemCount(), 1);
}

// A double click opens the editor over the cell, and a click on another row writes its text back
// and hides it. Row 1 is the .1 device, since the list is built in reverse.
TEST_F(BasePage, CellEditorWritesIntoTheCellOnTheNextClick) {
  mainRows = {{"10.0.0.1", "M1", ""}, {"10.0.0.3", "M3", ""}};
  page->Click(res::IDC_BTN_BASE_REFRESH);
  list->DoubleClickCell(0, 0);
  EXPECT_EQ(page->CellEditor(), nullptr);  // the IP is not editable
  list->ClickItem(1, false);

  list->DoubleClickCell(1, 2);
  QLineEdit* editor = page->CellEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_FALSE(editor->isHidden());  // shown, in a window not on screen
  EXPECT_EQ(editor->text().toStdString(), t::kAdviseLatest);
  // The editor covers exactly the cell it edits, so its place follows the list's layout.
  EXPECT_EQ(editor->geometry(), list->visualRect(list->model()->index(1, 2)));
  editor->setText("checked by hand");
  list->ClickItem(0, false);
  EXPECT_TRUE(editor->isHidden());
  EXPECT_EQ(list->GetItemText(1, 2), "checked by hand");
  // -1 means that no cell is being edited. If the row stayed set, a later click could write the
  // old text again.
  EXPECT_EQ(page->EditRow(), -1);

  // A click with no edit open changes nothing.
  list->ClickItem(1, false);
  EXPECT_EQ(list->GetItemText(1, 2), "checked by hand");
}

// Both boxes start without a selection, so the user has to choose each half of the set. With only
// the system version chosen, the start ends in the box asking for a version.
TEST_F(BasePage, VersionListsSortedAndBothNeededToStart) {
  QComboBox* system = Combo(res::IDC_COMBO_BASE_SYSTEM);
  QComboBox* service = Combo(res::IDC_COMBO_BASE_SERVICE);
  ASSERT_TRUE(system && service);
  ASSERT_EQ(system->count(), 2);
  EXPECT_EQ(system->itemText(0).toStdString(), "QMBV3.1");
  EXPECT_EQ(system->currentIndex(), -1);
  EXPECT_EQ(service->currentIndex(), -1);
  page->SelectComboItem(res::IDC_COMBO_BASE_SYSTEM, 1);
  page->Click(res::IDC_BTN_BASE_START);
  // The box does not have to be there when the click returns, so the test pumps until it arrives.
  ASSERT_TRUE(PumpUntil([this] { return !services.MessageTexts().empty(); }));
  EXPECT_EQ(services.MessageTexts(), Seq{t::kChooseVersion});
  // A refused start gives the button back and empties the status, so the user can correct the
  // choice and try again.
  EXPECT_TRUE(page->IsItemEnabled(res::IDC_BTN_BASE_START));
  EXPECT_EQ(page->GetItemText(res::IDC_BASE_STATUS), "");
  EXPECT_TRUE(record.All().empty());
}

// The header box checks all three rows and the middle one is then cleared. The accounts are asked
// for in the page's row order, .3 before .1, and not for the cleared row.
TEST_F(BasePage, RunGoesOverTheRowsCheckedOnThePage) {
  mainRows = {{"10.0.0.1", "M1", ""}, {"10.0.0.2", "M2", ""}, {"10.0.0.3", "M3", ""}};
  page->Click(res::IDC_BTN_BASE_REFRESH);
  page->Click(res::IDC_CHECK_BASE_ALL);
  EXPECT_TRUE(list->GetCheck(0) && list->GetCheck(1) && list->GetCheck(2));
  list->SetCheck(1, false);  // 10.0.0.2
  // The list is sorted, so index 1 is QMBV3.2, as the run folder confirms below.
  page->SelectComboItem(res::IDC_COMBO_BASE_SYSTEM, 1);
  page->SelectComboItem(res::IDC_COMBO_BASE_SERVICE, 0);
  page->Click(res::IDC_BTN_BASE_START);
  // An idle engine is not enough: its last log text reaches the control through events, so the
  // summary has to be visible there too.
  ASSERT_TRUE(PumpUntil([this] {
    return !page->Engine().IsBusy() && page->GetItemText(res::IDC_BASE_LOG).find(t::kSummaryHeader) != std::string::npos;
  }));
  EXPECT_EQ(accounts, (Seq{"10.0.0.3", "10.0.0.1"}));
  const std::string log = page->GetItemText(res::IDC_BASE_LOG);
  EXPECT_NE(log.find("10.0.0.3升级成功\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("10.0.0.1升级成功\r\n"), std::string::npos) << log;
  EXPECT_EQ(page->Engine().RunDir(), base.Path() + "/QMBV3.2_NVR/ALLPAG/");
  EXPECT_TRUE(page->IsItemEnabled(res::IDC_BTN_BASE_START));
}

}  // namespace
