// The scan and detection page driven by control id, with fake devices and a recording clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "common/packages.h"
#include "common/temp_folder.h"
#include "fixtures/ui_pump.h"
#include "page_controls.h"
#include "pages/dev_scan.h"
#include "pages/scan_texts.h"
#include "res/ids.h"
#include "run_fakes.h"
#include "ui/recording_services.h"

namespace {

namespace t = scan_texts;
using Seq = std::vector<std::string>;

// The id follows from the calendar set in SetUp: 1005 % 1000 = 5.
const std::string kResult = "GET /QUARI/ContentMgmt/Cluster/Device/detect/5/result";

class ScanPage : public testing::Test {
 protected:
  void SetUp() override {
    packages.Write(tessaly::ScanPackageName(), "SCAN");
    factory.units["10.0.0.1"] = {"", "10.0.0.2", {}};
    auto scanConnect = factory.Connector();
    SScanPageOptions options;
    options.packageFolder = packages.Path() + "/";
    options.schemaHost = "http://h";
    options.calendarSeconds = [] { return 1005LL; };
    page = std::make_unique<CDevScan>(
        services, [this] { return Rows(rows); },
        [this, scanConnect](const std::string& ip, const std::string& user, const std::string& pw, int port,
                            std::string& error) -> std::unique_ptr<CDeviceInfo> {
          if (ip != "10.9.0.1") return scanConnect(ip, user, pw, port, error);
          return std::make_unique<CXmlDevice>(ip, kDeviceTypeSdk, record, true,
                                              std::map<std::string, std::string>{{kResult, reply}});
        },
        clock, options);
    ASSERT_TRUE(page->CreateWindow(nullptr, true));
  }
  // Destroys the page first, while the services, the clock and the record it was given still
  // exist.
  void TearDown() override { page.reset(); }
  // The :: reaches the free function, which this member's name would otherwise hide. The wait ends
  // after 20 seconds at the latest.
  bool PumpUntil(const std::function<bool()>& cond) { return ::PumpUntil(cond, 20000, 10); }
  // The engine's state and the button are checked together, because an idle engine does not yet
  // mean that the page has shown the end of the run.
  bool ScanDone() {
    return PumpUntil([this] { return !page->Engine().IsBusy() && page->IsItemEnabled(res::IDC_BTN_QUICK_SCAN); });
  }

  ui::CRecordingUiServices services;
  CEventRecord record;
  // The factory and the clock are initialised from the record, so it has to be declared before
  // them.
  CFakeFactory factory{record};
  CRecordingClock clock{record};
  CTempFolder packages;
  std::vector<std::string> rows{"10.0.0.1"};
  // A finished detection with one abnormal status and no disks, so the log should name the HBA
  // card and nothing else.
  std::string reply = "<SystemResult><progress>100</progress><SystemInfo><cpuFrequecyStatus>normal</cpuFrequecyStatus>"
                      "<HBAStatus>abnormal</HBAStatus>"
                      "</SystemInfo></SystemResult>";
  std::unique_ptr<CDevScan> page;
};

TEST_F(ScanPage, ControlsAndTheirTexts) {
  const std::vector<SControlCase> cases = {
      {res::IDC_BTN_QUICK_SCAN, "QPushButton", "快速扫描"},
      {res::IDC_BTN_FULL_SCAN, "QPushButton", "全面扫描"},
      {res::IDC_SCAN_TIMES, "QLabel", "扫描是并发的,快速扫描大约需要您6分钟时间,全面扫描约16分钟"},
      {res::IDC_BTN_LONG_DETECT, "QPushButton", "长连接检测"},
      {res::IDC_BTN_SHORT_DETECT, "QPushButton", "短连接检测"},
      {res::IDC_BTN_QUERY_DETECT, "QPushButton", "进度查询"},
      {res::IDC_BTN_STOP_DETECT, "QPushButton", "停止检测"},
      {res::IDC_SCAN_STATUS, "QLabel", ""},
      {res::IDC_SCAN_LOG, "QLabel", ""},
  };
  ASSERT_NO_FATAL_FAILURE(ExpectControls(*page, cases));
  for (const SControlCase& c : cases) EXPECT_TRUE(page->IsItemEnabled(c.id)) << c.id;
  // The full-scan button and the log area write in red.
  for (int id : {res::IDC_BTN_FULL_SCAN, res::IDC_SCAN_LOG}) {
    EXPECT_EQ(page->GetDlgItem(id)->palette().color(QPalette::WindowText), QColor(Qt::red)) << id;
  }
  EXPECT_NE(page->GetDlgItem(res::IDC_BTN_QUICK_SCAN)->palette().color(QPalette::ButtonText), QColor(Qt::red));
  // Disabled, the red button looks as disabled as the others.
  const QPalette red = page->GetDlgItem(res::IDC_BTN_FULL_SCAN)->palette();
  const QPalette plain = page->GetDlgItem(res::IDC_BTN_QUICK_SCAN)->palette();
  EXPECT_EQ(red.color(QPalette::Disabled, QPalette::ButtonText),
            plain.color(QPalette::Disabled, QPalette::ButtonText));
  EXPECT_EQ(red.color(QPalette::Inactive, QPalette::ButtonText), QColor(Qt::red));
}

TEST_F(ScanPage, QuickScanShowsTheSummaryInTheStatusLine) {
  page->Click(res::IDC_BTN_QUICK_SCAN);
  // Checked before events are pumped: one scan button disables both of them at once, so a second
  // scan cannot be clicked.
  EXPECT_FALSE(page->IsItemEnabled(res::IDC_BTN_QUICK_SCAN));
  EXPECT_FALSE(page->IsItemEnabled(res::IDC_BTN_FULL_SCAN));
  EXPECT_TRUE(page->IsItemEnabled(res::IDC_BTN_LONG_DETECT));  // detection stays usable
  ASSERT_TRUE(ScanDone());
  EXPECT_EQ(page->Engine().ScanMinutes(), 5);
  EXPECT_EQ(page->GetItemText(res::IDC_SCAN_STATUS), std::string(t::kSummaryHeader) + "10.0.0.1升级成功\r\n");
  EXPECT_EQ(page->GetItemText(res::IDC_SCAN_LOG), "");
  const Seq all = record.All();
  // Five minutes are 300 countdown steps, each with one pause. The recording clock only notes
  // them, so the test does not wait that long.
  EXPECT_EQ(std::count(all.begin(), all.end(), "pause 998"), 300);

  // The page asks for its rows at each scan, so the full scan finds none. Its 15 minutes are set
  // all the same, and the earlier summary leaves the status line.
  rows = {};
  page->Click(res::IDC_BTN_FULL_SCAN);
  ASSERT_TRUE(ScanDone());
  EXPECT_EQ(page->Engine().ScanMinutes(), 15);
  EXPECT_EQ(services.MessageTexts(), (Seq{t::kScanNoDevice}));
  EXPECT_EQ(page->GetItemText(res::IDC_SCAN_STATUS), "");
}

TEST_F(ScanPage, DetectionStartQueryStop) {
  rows = {"10.9.0.1"};
  page->Click(res::IDC_BTN_LONG_DETECT);
  // One round of events is enough, with no waiting as for a scan, because detection runs on the UI
  // thread.
  QCoreApplication::processEvents();
  EXPECT_FALSE(page->IsItemEnabled(res::IDC_BTN_LONG_DETECT));
  EXPECT_FALSE(page->IsItemEnabled(res::IDC_BTN_SHORT_DETECT));
  EXPECT_EQ(page->GetItemText(res::IDC_SCAN_STATUS), t::kDetectStarting);
  page->Click(res::IDC_BTN_QUERY_DETECT);
  QCoreApplication::processEvents();
  // Progress 100 ends the detection at the first query, which also enables the start buttons
  // again.
  EXPECT_EQ(page->GetItemText(res::IDC_SCAN_LOG), "10.9.0.1:HBA卡处于闪断状态   \n");
  EXPECT_EQ(page->GetItemText(res::IDC_SCAN_STATUS), t::kDetectDone);
  EXPECT_TRUE(page->IsItemEnabled(res::IDC_BTN_LONG_DETECT));
  page->Click(res::IDC_BTN_STOP_DETECT);
  QCoreApplication::processEvents();
  EXPECT_EQ(page->GetItemText(res::IDC_SCAN_LOG), "");
  const Seq requests = record.All();
  // A rfind from position 0 that returns 0 means "starts with". The PUT is the first event of all,
  // so nothing was recorded before it.
  EXPECT_EQ(requests.front().rfind("10.9.0.1 PUT /QUARI/ContentMgmt/Cluster/Device/detect | <SystemDetect", 0), 0u);
  // The long detection sends the type "total", under the same id 5 that the query and the delete
  // use.
  EXPECT_NE(requests.front().find("<taskID>5</taskID>\r\n<type>total</type>"), std::string::npos);
  EXPECT_NE(std::find(requests.begin(), requests.end(), "10.9.0.1 DELETE /QUARI/ContentMgmt/Cluster/Device/detect/5 [reply]"),
            requests.end());
}

// Enter and Escape would end the page and leave its tab empty.
TEST_F(ScanPage, EnterAndEscapeLeaveThePage) {
  // Shown first, since a window that was never shown would fail the visibility check below
  // whatever the keys did.
  page->Window()->show();
  // Qt has separate codes for the main Return key and the keypad's Enter, so both are tried.
  for (int key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(page->Window(), &press);
  }
  // Lets anything the keys may have posted take effect before the page is checked.
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->Window()->isVisible());
  EXPECT_FALSE(page->IsEnded());
  // Enter must not press a button either: no scan has started.
  EXPECT_FALSE(page->Engine().IsBusy());
}

}  // namespace
