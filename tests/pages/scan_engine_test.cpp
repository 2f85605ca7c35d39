// The scan run: uploads to every controller, the countdown through the clock, the summary in the
// status line, and the devices' logouts at the run's end; fake devices and a recording clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "common/packages.h"
#include "common/temp_folder.h"
#include "fixtures/gate.h"
#include "pages/dev_scan_engine.h"
#include "pages/scan_texts.h"
#include "scan_fakes.h"

namespace {

namespace t = scan_texts;
using Seq = std::vector<std::string>;

// Members are destroyed in reverse order, so the engine goes before the view, the clock and the
// record it was built on. Keep it declared after them.
class ScanRun : public testing::Test {
 protected:
  // The factory and the clock write into the same record, which puts device calls and pauses into
  // one ordered list.
  ScanRun() : factory(record), clock(record), view(base) {}
  void SetUp() override {
    ASSERT_FALSE(packages.Path().empty());
    package = packages.Write(tessaly::ScanPackageName(), "SCAN");
  }
  // Builds the engine at the first call and returns the same one afterwards. A connector passed
  // while an engine exists is ignored, so a test that needs its own must pass it first or reset
  // the engine.
  CDevScanEngine& Engine(DeviceConnector connect = {}) {
    if (!engine) {
      SScanOptions options;
      options.packageFolder = packages.Path() + "/";
      engine = std::make_unique<CDevScanEngine>(view, connect ? connect : factory.Connector(), clock, options);
    }
    return *engine;
  }
  // Starts a scan and waits for its end: first for the view to go idle, then for the engine's run,
  // so that tasks, log and record are read after the work. The result is that of StartScan alone
  // and says nothing of the uploads.
  bool Run(const Seq& ips, int minutes = 5) {
    Engine().SetScanMinutes(minutes);
    // The rows are captured by value, so the source stays valid whenever the engine calls it.
    const bool started = Engine().StartScan([ips] { return Rows(ips); });
    EXPECT_TRUE(base.WaitIdle());
    Engine().WaitForRun();
    return started;
  }
  // The events other than the countdown's pauses.
  Seq Steps() {
    Seq out;
    for (const auto& e : record.All())
      if (e != "pause 998") out.push_back(e);
    return out;
  }
  // The tests expect 1 for a task that succeeded and -1 for one that failed; 99 stands for no task
  // at this address, so a missing task fails either comparison.
  int StatusOf(const std::string& ip) {
    for (const auto& task : Engine().Tasks())
      if (task.m_strIp == ip) return task.m_nStatus;
    return 99;
  }

  CEventRecord record;
  CFakeFactory factory;
  CRecordingClock clock;
  CRecordingView base;
  CScanRecordingView view;
  CTempFolder packages;
  std::string package;
  std::unique_ptr<CDevScanEngine> engine;
  const std::string name = tessaly::ScanPackageName();
};

TEST_F(ScanRun, CountdownTextsThroughTheClock) {
  struct Case {
    int minutes;
    int steps;
  };
  // The steps are the minutes in seconds: 5 * 60 = 300 and 15 * 60 = 900. Both cases use the same
  // engine, so the second also shows that a new length takes effect on a later run.
  for (const Case c : {Case{5, 300}, Case{15, 900}}) {
    SCOPED_TRACE(c.minutes);
    record.Clear();
    base.Clear();
    factory.units["10.0.0.1"] = {};
    ASSERT_TRUE(Run({"10.0.0.1"}, c.minutes));
    Seq countdown;
    for (const auto& s : base.Get(&CRecordingView::statuses))
      if (s.rfind("正在扫描存储设备", 0) == 0) countdown.push_back(s);
    ASSERT_EQ(countdown.size(), static_cast<size_t>(c.steps));
    // The first text already has one second taken off, 299 for five minutes, and the last shows 0.
    // That makes 300 texts, with one pause of 998 for each.
    EXPECT_EQ(countdown.front(), "正在扫描存储设备，剩余时间" + std::to_string(c.steps - 1) + "(s)");
    EXPECT_EQ(countdown.back(), "正在扫描存储设备，剩余时间0(s)");
    const Seq all = record.All();
    EXPECT_EQ(std::count(all.begin(), all.end(), "pause 998"), c.steps);
    EXPECT_EQ(Engine().RemainSeconds(), 0);
    const Seq statuses = base.Get(&CRecordingView::statuses);
    EXPECT_EQ(Seq(statuses.begin(), statuses.begin() + 3),
              (Seq{t::kScanPreparing, t::kScanStarting, "10.0.0.1开始扫描"}));
  }
}

TEST_F(ScanRun, BothControllersOfAUnitThenCountdownThenLogouts) {
  // The second field gives this unit a peer controller at 10.0.0.2.
  factory.units["10.0.0.1"] = {"", "10.0.0.2", {}};
  factory.units["10.0.0.3"] = {};
  ASSERT_TRUE(Run({"10.0.0.1", "10.0.0.2", "10.0.0.3"}));
  // The unit's second address is its peer, so that row is skipped.
  EXPECT_EQ(Steps(), (Seq{"login 10.0.0.1", "login 10.0.0.3", "upload 10.0.0.1 " + name, "pause 3000",
                          "upload 10.0.0.2 " + name, "pause 3000", "upload 10.0.0.3 " + name, "pause 3000",
                          "logout 10.0.0.1", "logout 10.0.0.2", "logout 10.0.0.3"}));
  EXPECT_EQ(Engine().Tried(), 2);
  // The summary is added to the log text, which the status line shows whole.
  EXPECT_EQ(Engine().Log(), std::string(t::kSummaryHeader) + "10.0.0.1升级成功\r\n10.0.0.3升级成功\r\n");
  // A single append for the whole run, and it goes to the status line, not to the log area.
  EXPECT_EQ(view.AppendControls(), (std::vector<int>{kScanStatusControl}));
  EXPECT_EQ(Engine().SummariesWritten(), 1);
}

TEST_F(ScanRun, FailuresOfAControllerEndItsTask) {
  struct Case {
    const char* what;
    int firstResult;         // the first controller's upload
    int peerResult;          // the second controller's upload
    bool removeOnFirst;      // the package goes during the first controller's upload
    std::string text;        // names the controller that failed
  };
  const Case cases[] = {
      {"first controller refuses", -5, 0, false, "[ERR] 10.0.0.1升级失败，升级包:" + name + "上传失败\r\n"},
      {"second controller refuses", 0, -5, false, "[ERR] 10.0.0.2升级失败，升级包:" + name + "上传失败\r\n"},
      {"package removed mid-run", 0, 0, true, "[ERR] 10.0.0.2升级失败，没有找到升级包:" + name + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    record.Clear();
    base.Clear();
    engine.reset();
    package = packages.Write(name, "SCAN");
    SFakeBehaviour first;
    if (c.removeOnFirst) first.onUpload = [this] { std::filesystem::remove(package); };
    first.uploadResults[name] = c.firstResult;
    SFakeBehaviour second;
    second.uploadResults[name] = c.peerResult;
    DeviceConnector connect = [&](const std::string& ip, const std::string&, const std::string&, int,
                                  std::string&) -> std::unique_ptr<CDeviceInfo> {
      record.Add("login " + ip);
      auto device = std::make_unique<CFakeDevice>(ip, record, first);
      device->m_pPeer = std::make_unique<CFakeDevice>("10.0.0.2", record, second);
      return device;
    };
    Engine(connect);
    ASSERT_TRUE(Run({"10.0.0.1"}));
    EXPECT_EQ(StatusOf("10.0.0.1"), -1);
    EXPECT_EQ(Engine().Log(), c.text + t::kSummaryHeader + "10.0.0.1升级失败\r\n");
    const Seq steps = Steps();
    const bool peerTried = std::find(steps.begin(), steps.end(), "upload 10.0.0.2 " + name) != steps.end();
    EXPECT_EQ(peerTried, !c.removeOnFirst && c.firstResult == 0);
    // The countdown runs whatever the uploads did, and the devices log out at its end.
    EXPECT_EQ(steps.back(), "logout 10.0.0.2");
    const Seq all = record.All();
    EXPECT_EQ(std::count(all.begin(), all.end(), "pause 998"), 300);
  }
}

TEST_F(ScanRun, PackageMissingAtTheWorkersStart) {
  // SetUp wrote the package, so it disappears between the fixture's setup and the start of the
  // scan.
  std::filesystem::remove(package);
  factory.units["10.0.0.1"] = {};
  // The start is still accepted: the missing package is found only after the login, which is why
  // the device is logged out again.
  ASSERT_TRUE(Run({"10.0.0.1"}));
  EXPECT_EQ(Steps(), (Seq{"login 10.0.0.1", "logout 10.0.0.1"}));
  EXPECT_EQ(Engine().Log(), t::kScanPackageGone);
  // This message goes to the log area, while a summary goes to the status line.
  EXPECT_EQ(view.AppendControls(), (std::vector<int>{kScanLogControl}));
  EXPECT_EQ(Engine().SummariesWritten(), 0);
  EXPECT_EQ(base.Get(&CRecordingView::states), (std::vector<bool>{true, false}));
  EXPECT_FALSE(Engine().IsBusy());
}

TEST_F(ScanRun, BoxesAndLoginFailures) {
  factory.units["10.0.0.1"] = {};
  factory.units["10.0.0.2"] = {"登录失败", "", {}};
  struct Case {
    Seq rows;
    Seq boxes;
    std::string log;
  };
  const Case cases[] = {
      {{}, {t::kScanNoDevice}, ""},
      {{"10.0.0.2", "10.0.0.9"}, {t::kAllFailed}, ""},
      {{"10.0.0.1", "10.0.0.1", "10.0.0.2"},
       {},
       std::string(t::kSummaryHeader) + "10.0.0.1升级成功\r\n" + t::kLoginFailedHeader + "10.0.0.2登录失败\r\n"},
  };
  for (const Case& c : cases) {
    base.Clear();
    ASSERT_TRUE(Run(c.rows));
    EXPECT_EQ(base.Get(&CRecordingView::messages), c.boxes);
    EXPECT_EQ(Engine().Log(), c.log);
    EXPECT_EQ(base.Get(&CRecordingView::states), (std::vector<bool>{true, false}));
    if (!c.boxes.empty()) {
      EXPECT_EQ(base.Get(&CRecordingView::statuses).back(), "");
    }
  }
  EXPECT_EQ(Engine().Tried(), 2);  // the repeated row is neither tried nor counted
  EXPECT_EQ(Engine().FailedCount(), 1);
}

TEST_F(ScanRun, NoScanStartsWhileTheLastOneWorks) {
  CGate gate;
  factory.units["10.0.0.1"] = {"", "", {{}, [&gate] { gate.Pass(); }, {}}};
  ASSERT_TRUE(Engine().StartScan([] { return Rows({"10.0.0.1"}); }));
  // From here the worker is held in the gate, so the second start is sure to meet an unfinished
  // run.
  ASSERT_TRUE(gate.WaitFor(1));
  EXPECT_FALSE(Engine().StartScan([] { return Rows({"10.0.0.1"}); }));
  // The refused start leaves the running scan's task list as it was.
  EXPECT_EQ(Engine().Tasks().size(), 1u);
  // Must come before the waits below, since the worker cannot finish while the gate is closed.
  gate.Open();
  ASSERT_TRUE(base.WaitIdle());
  Engine().WaitForRun();
  EXPECT_EQ(Engine().SummariesWritten(), 1);
  EXPECT_EQ(base.Get(&CRecordingView::states), (std::vector<bool>{true, false}));
}

// Detection runs on the UI thread while the scan worker writes the same log text and status line.
TEST_F(ScanRun, DetectionBesideARunningScan) {
  CGate gate;
  factory.units["10.0.0.1"] = {"", "", {{}, [&gate] { gate.Pass(); }, {}}};
  // The task id is 0 because the calendar set below gives 1000, and 1000 % 1000 = 0.
  const std::string result = "GET /QUARI/ContentMgmt/Cluster/Device/detect/0/result";
  auto scanConnect = factory.Connector();
  DeviceConnector connect = [&](const std::string& ip, const std::string& user, const std::string& pw, int port,
                                std::string& error) -> std::unique_ptr<CDeviceInfo> {
    if (ip != "10.9.0.1") return scanConnect(ip, user, pw, port, error);
    return std::make_unique<CXmlDevice>(ip, kDeviceTypeSdk, record, true,
                                        std::map<std::string, std::string>{{result, "<progress>50</progress>"}});
  };
  SScanOptions options;
  options.packageFolder = packages.Path() + "/";
  options.calendarSeconds = [] { return 1000LL; };
  // Built directly, since Engine() does not set the calendar. StatusOf still works, because
  // Engine() returns an engine that exists.
  engine = std::make_unique<CDevScanEngine>(view, connect, clock, options);
  ASSERT_TRUE(engine->StartScan([] { return Rows({"10.0.0.1"}); }));
  ASSERT_TRUE(gate.WaitFor(1));
  ASSERT_EQ(engine->StartDetect("total", {{"10.9.0.1", "u", "p", 8000}}), CDevScanEngine::EDetectStart::Started);
  gate.Open();
  // The gate is already open, so these queries overlap with the worker's own writing of the log
  // and the status line.
  for (int i = 0; i < 50; ++i) engine->QueryDetectProgress();
  ASSERT_TRUE(base.WaitIdle());
  engine->WaitForRun();
  EXPECT_EQ(engine->SummariesWritten(), 1);
  EXPECT_EQ(StatusOf("10.0.0.1"), 1);
  // Progress stays at 50 in each reply, so no query ends the detection.
  EXPECT_TRUE(engine->IsDetecting());
  // The worker has finished, so this query has the last word: its text replaces the whole log, the
  // scan's summary included.
  engine->QueryDetectProgress();
  EXPECT_EQ(engine->Log(), "10.9.0.1:进度:50");
}

}  // namespace
