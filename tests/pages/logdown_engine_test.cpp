// The log-download run with fake devices, a fake listener and a recording clock.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "common/ini_file.h"
#include "common/temp_folder.h"
#include "device/pushback.h"
#include "down_fakes.h"
#include "fixtures/gate.h"
#include "pages/log_down_texts.h"

namespace {

namespace fs = std::filesystem;
namespace t = logdown_texts;
using Seq = std::vector<std::string>;

constexpr std::time_t kStartTime = 1457187781;  // 2016-03-05 14:23:01 UTC
// kStartTime as a folder name. It holds only in UTC, so the tests set the time zone before they
// compare it.
const std::string kStamp = "2016.03.05_142301";

// Runs the engine against fakes. The factory, clock and listener write to one record, so the order
// of logins, pauses, listener starts and downloads can be compared within each thread.
class LogDownRun : public testing::Test {
 protected:
  LogDownRun() : factory(record), clock(record), listener(record) {}
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    ASSERT_FALSE(root.Path().empty());
    downDir = root.Join("logs");
    // The engine hands this folder to its tasks with the closing separator, but records it for the
    // page and the INI file without it.
    runDir = downDir + "/" + kStamp + "/";
    // The value "old" is a marker: a start that must leave the recorded log folder alone is
    // checked by finding it again.
    pathConfig = root.Write("PATHCONFIG.INI", "[NEWLOGPATH]\r\npath=old\r\n");
  }
  // Makes the engine on first use, so a test can fill the device table first or put an engine with
  // another listener into the member. The start time is fixed, so every run gets the same stamp
  // and the same folder.
  CLogDownEngine& Engine() {
    if (!engine) {
      engine = std::make_unique<CLogDownEngine>(view, factory.Connector(), clock, listener,
                                                SLogDownSetup{pathConfig, 936, [] { return kStartTime; }});
    }
    return *engine;
  }
  // Starts a run and returns after it has ended; an empty dir stands for downDir. The rows are
  // captured by value, so the row source does not depend on the caller's list.
  CLogDownEngine::EStart Run(const Seq& ips, const std::string& dir = {}) {
    const auto started = Engine().StartDownload(dir.empty() ? downDir : dir, [ips] { return Rows(ips); });
    // A refused start begins no run, so there is no end of its own to wait for. An unusable folder
    // is waited for like a started run.
    if (started != CLogDownEngine::EStart::Refused) {
      EXPECT_TRUE(view.run.WaitIdle());
    }
    Engine().WaitForRun();
    return started;
  }
  std::string NewLogPath() const { return tessaly::ReadIniString(pathConfig, "NEWLOGPATH", "path", "", 936); }
  // Gives the status of the first task with this address, 1 for success and -1 for failure. The 99
  // means that no task has the address, so a missing task cannot pass for either.
  int StatusOf(const std::string& ip) {
    for (const auto& task : Engine().Tasks())
      if (task.m_strIp == ip) return task.m_nStatus;
    return 99;
  }
  // Matches the whole text of an event, so a download must be given with its folder.
  size_t Count(const std::string& event) {
    const Seq all = record.All();
    return static_cast<size_t>(std::count(all.begin(), all.end(), event));
  }
  // Drops the engine first, because it writes to the record and the view that are cleared next.
  // The device table, the files under root and the fixture's listener keep their state; a test
  // that needs them new must replace them itself.
  void Reset() {
    engine.reset();
    record.Clear();
    view.Clear();
  }

  // Declared before the factory, clock and listener, which hold references to it and so must be
  // built after it and destroyed before it.
  CEventRecord record;
  CFakeDownFactory factory;
  CRecordingClock clock;
  CFakeListener listener;
  CRecordingDownView view;
  CTempFolder root;
  std::string downDir, runDir, pathConfig;
  // Declared last so that it is destroyed first, while the view, clock and listener it uses still
  // exist.
  std::unique_ptr<CLogDownEngine> engine;
};

TEST_F(LogDownRun, ASettingsFileThatCannotBeWrittenIsSaidInTheLog) {
  factory.units["10.0.0.1"] = {};
  fs::remove(pathConfig);
  fs::create_directories(pathConfig);  // there, but no file to read or write
  EXPECT_EQ(Run({"10.0.0.1"}), CLogDownEngine::EStart::Started);
  EXPECT_NE(Engine().Log().find("[ERR] 配置文件\"" + pathConfig + "\"无法读取或写入，本次日志目录未能记录\r\n"),
            std::string::npos)
      << Engine().Log();
  EXPECT_EQ(StatusOf("10.0.0.1"), 1);
}

TEST(LogFolders, StampsAndArchiveNames) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_EQ(FormatRunStamp(kStartTime), kStamp);
  EXPECT_EQ(FormatRunStamp(0), "1970.01.01_000000");
  struct Case {
    std::string ip;
    std::optional<std::string> name;
  };
  // A name is refused when the address is empty or holds a slash or a zero byte. The length 11 is
  // needed for the zero-byte case: 8 characters, the zero and "/x". Without it the string would
  // end at the zero and be a valid address.
  const Case cases[] = {
      {"10.0.0.1", "maintain_10.0.0.1.log.tar.gz"},
      {"..", "maintain_...log.tar.gz"},  // one plain name all the same
      {"../x", std::nullopt},
      {"10.0.0.1/../../etc", std::nullopt},
      {std::string("10.0.0.1\0/x", 11), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ArchiveName(c.ip), c.name) << c.ip;
}

TEST_F(LogDownRun, DatedFolderNewLogPathAndLastLogDir) {
  factory.units["10.0.0.1"] = {};
  EXPECT_EQ(Run({"10.0.0.1"}), CLogDownEngine::EStart::Started);
  EXPECT_TRUE(fs::is_directory(runDir));
  ASSERT_EQ(Engine().Tasks().size(), 1u);
  EXPECT_EQ(Engine().Tasks()[0].m_strDir, runDir);
  EXPECT_EQ(Engine().Tasks()[0].m_strText, "");
  EXPECT_EQ(Count("download 10.0.0.1 " + runDir), 1u);
  EXPECT_EQ(NewLogPath(), downDir + "/" + kStamp);
  EXPECT_EQ(view.Get(&CRecordingDownView::lastLogDirs), Seq{downDir + "/" + kStamp});
  EXPECT_EQ(Engine().RunBaseDir(), downDir);
  // The bar goes back to 0 at the start and is full once the device is done.
  EXPECT_EQ(view.Get(&CRecordingDownView::progress), (std::vector<int>{0, 1000}));

  // A second run in the same second, from the folder given with its separator, reuses the folder.
  Reset();
  EXPECT_EQ(Run({"10.0.0.1"}, downDir + "/"), CLogDownEngine::EStart::Started);
  EXPECT_EQ(Count("download 10.0.0.1 " + runDir), 1u);
  EXPECT_EQ(NewLogPath(), downDir + "/" + kStamp);
}

TEST_F(LogDownRun, StartsThatGetNoDeviceLeaveTheLogFolderAlone) {
  factory.units["10.0.0.8"] = SDownUnit().Reason("登录用户名及密码错误，IP：10.0.0.8");
  const std::string file = root.Write("plain-file", "x");
  struct Case {
    const char* what;
    Seq rows;
    std::string dir;
    CLogDownEngine::EStart start;
    Seq messages;
    std::string log;
    Seq statuses;
  };
  const Case cases[] = {
      {"nothing checked", {}, "", CLogDownEngine::EStart::Started, {t::kNoDevice}, "", {t::kPreparing, ""}},
      {"every connection failed", {"10.0.0.8", "10.0.0.9"}, "", CLogDownEngine::EStart::Started, {t::kAllFailed},
       std::string(t::kLoginFailedHeader) + "10.0.0.8登录用户名及密码错误，IP：10.0.0.8\r\n10.0.0.9no answer 10.0.0.9\r\n", {t::kPreparing, ""}},
      {"download folder cannot be made", {"10.0.0.8"}, file + "/logs", CLogDownEngine::EStart::FolderUnusable,
       {"下载目录\"" + file + "/logs\"无法创建或写入，请重新选择下载目录！"}, "", {""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    EXPECT_EQ(Run(c.rows, c.dir), c.start);
    EXPECT_EQ(view.run.Get(&CRecordingView::messages), c.messages);
    EXPECT_EQ(Engine().Log(), c.log);
    EXPECT_EQ(view.run.Get(&CRecordingView::statuses), c.statuses);
    EXPECT_EQ(NewLogPath(), "old");
    EXPECT_TRUE(view.Get(&CRecordingDownView::lastLogDirs).empty());
    EXPECT_EQ(Count("pause 1000"), 0u);
    EXPECT_EQ(Count("listener start"), 0u);
    EXPECT_EQ(Engine().SummariesWritten(), 0);
    EXPECT_FALSE(Engine().IsBusy());
  }
  // The unusable folder is reported before any device is asked.
  EXPECT_EQ(Count("login 10.0.0.8"), 0u);
}

TEST_F(LogDownRun, ListenerStartsOnceBeforeTheWorkers) {
  Seq ips;
  // Seven devices are more than the five workers, so some workers get two tasks.
  for (int i = 1; i <= 7; ++i) {
    ips.push_back("10.0.1." + std::to_string(i));
    factory.units[ips.back()] = {};
  }
  Run(ips);
  Seq expected;
  for (const auto& ip : ips) expected.push_back("login " + ip);
  // The logins come first, one after another in row order. Then the listener starts, and the
  // pauses that follow it come before the five of 2000, one for each worker.
  expected.insert(expected.end(), {"listener start", "pause 1000", "pause 1000"});
  for (int i = 0; i < 5; ++i) expected.push_back("pause 2000");
  // The first thread in the record is the one that logs in and starts the workers; the downloads
  // appear in the threads after it.
  EXPECT_EQ(record.Threads().front(), expected);
  EXPECT_EQ(Count("listener start"), 1u);
  // Five workers over 2, 2, 1, 1 and 1 tasks.
  EXPECT_EQ(record.ThreadWith("download 10.0.1.1 " + runDir),
            (Seq{"download 10.0.1.1 " + runDir, "pause 5000", "logout 10.0.1.1", "download 10.0.1.2 " + runDir,
                 "pause 5000", "logout 10.0.1.2"}));
  // A download, a pause and a logout make 3 events a task, so this worker's two tasks give 6.
  EXPECT_EQ(record.ThreadWith("download 10.0.1.3 " + runDir).size(), 6u);
  for (const char* ip : {"10.0.1.5", "10.0.1.6", "10.0.1.7"})
    EXPECT_EQ(record.ThreadWith("download " + std::string(ip) + " " + runDir).size(), 3u) << ip;
  // The starting thread and five workers.
  EXPECT_EQ(record.Threads().size(), 6u);

  struct Case {
    const char* what;
    std::vector<int> types;  // of the devices 10.0.2.1, 10.0.2.2, ...
    bool listening;          // a listener runs from an earlier run
    size_t starts;
  };
  // Only a management-service device needs the listener. In the second case it stands behind an
  // SDK device, so the choice must look past the first task.
  const Case cases[] = {
      {"vendor-SDK devices only", {kDeviceTypeSdk, kDeviceTypeSdk}, false, 0},
      {"an SDK device before a management-service one", {kDeviceTypeSdk, kDeviceTypeQvx}, false, 1},
      {"a listener runs already", {kDeviceTypeQvx}, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    // The fake never stops listening once started, so each case needs its own to begin from a
    // known state.
    CFakeListener fresh(record);
    if (c.listening) fresh.Start();
    // Start also records an event, which would be counted as one of the run's own.
    record.Clear();
    // Set directly, so that Engine() finds it and does not make one with the fixture's listener.
    engine = std::make_unique<CLogDownEngine>(view, factory.Connector(), clock, fresh,
                                              SLogDownSetup{pathConfig, 936, [] { return kStartTime; }});
    Seq rows;
    for (size_t i = 0; i < c.types.size(); ++i) {
      rows.push_back("10.0.2." + std::to_string(i + 1));
      factory.units[rows.back()] = SDownUnit().Type(c.types[i]);
    }
    Run(rows);
    EXPECT_EQ(Count("listener start"), c.starts);
    for (const auto& ip : rows) EXPECT_EQ(StatusOf(ip), 1) << ip;
    // The engine refers to the listener of this pass, so it must go before that listener leaves
    // scope.
    engine.reset();
  }
}

TEST_F(LogDownRun, DualUnitGivesBothArchivesFiveSecondsApart) {
  factory.units["10.0.0.1"] = SDownUnit().Peer("10.0.0.2");
  // Its entered address and a controller's address checked: the unit is downloaded once.
  Run({"10.0.0.1", "10.0.0.2", "10.0.0.1"});
  // Three checked rows lead to one login attempt, because the other two are addresses of the unit
  // already reached.
  EXPECT_EQ(Engine().Tried(), 1);
  ASSERT_EQ(record.Threads().size(), 2u);
  // One worker fetches both controllers in turn, with a pause after each download. The unit is
  // logged out once, through the address it was entered by.
  EXPECT_EQ(record.Threads()[1], (Seq{"download 10.0.0.1 " + runDir, "pause 5000", "download 10.0.0.2 " + runDir,
                                      "pause 5000", "logout 10.0.0.1"}));
  EXPECT_EQ(StatusOf("10.0.0.1"), 1);
}

TEST_F(LogDownRun, FailureTextsInTheLog) {
  const std::string header = t::kSummaryHeader;
  const std::string working = t::kWorking;
  struct Case {
    const char* what;
    std::map<std::string, SDownUnit> units;
    Seq rows;
    std::string refusedListen;  // non-empty: the listener cannot start, with this text
    std::string log;
    Seq downloads;  // the download events, in order
  };
  const Case cases[] = {
      {"the device's download fails",
       {{"10.0.0.1", SDownUnit().Fail("10.0.0.1", "下载失败，300秒未能成功接收日志")}},
       {"10.0.0.1"},
       "",
       working + "[INFO] 10.0.0.1开始下载\r\n下载失败，300秒未能成功接收日志" + header + "10.0.0.1下载失败\r\n",
       {"10.0.0.1"}},
      {"the peer's download fails",
       {{"10.0.0.1", SDownUnit().Peer("10.0.0.2").Fail("10.0.0.2", "监听服务不存在")}},
       {"10.0.0.1"},
       "",
       working + "[INFO] 10.0.0.1开始下载\r\n监听服务不存在" + header + "10.0.0.1下载失败\r\n",
       {"10.0.0.1", "10.0.0.2"}},
      {"the listener cannot start; the SDK device goes on",
       {{"10.0.0.1", {}}, {"10.0.0.3", SDownUnit().Sdk()}},
       {"10.0.0.1"},
       "绑定失败",
       working + "[INFO] 10.0.0.1开始下载\r\n[ERR ] 绑定失败\r\n" + header + "10.0.0.1下载失败\r\n",
       {}},
      {"a peer address that would leave the folder",
       {{"10.0.0.1", SDownUnit().Peer("10.0.0.2").PeerReports("../../outside")}},
       {"10.0.0.1"},
       "",
       working + "[INFO] 10.0.0.1开始下载\r\n[ERR] ../../outside的日志文件名会离开下载目录，已拒绝下载\r\n" + header +
           "10.0.0.1下载失败\r\n",
       {"10.0.0.1"}},
      {"a device address that would leave the folder",
       {{"1.2.3.4/../../x", SDownUnit().Sdk()}},
       {"1.2.3.4/../../x"},
       "",
       working + "[INFO] 1.2.3.4/../../x开始下载\r\n[ERR] 1.2.3.4/../../x的日志文件名会离开下载目录，已拒绝下载\r\n" +
           header + "1.2.3.4/../../x下载失败\r\n",
       {}},
      {"failed logins list each address before its reason, one a line",
       {{"10.0.0.1", {}}, {"10.0.0.8", SDownUnit().Reason("登录用户名及密码错误，IP：10.0.0.8").Sdk()},
        {"10.0.0.9", SDownUnit().Reason("[ERR] 连接失败\r\n")}},
       {"10.0.0.8", "10.0.0.1", "10.0.0.9", "10.0.0.7"},
       "",
       working + "[INFO] 10.0.0.1开始下载\r\n" + header + "10.0.0.1下载成功\r\n" + t::kLoginFailedHeader +
           "10.0.0.8登录用户名及密码错误，IP：10.0.0.8\r\n10.0.0.9[ERR] 连接失败\r\n10.0.0.7no answer 10.0.0.7\r\n",
       {"10.0.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    factory.units = c.units;
    CFakeListener fresh(record);
    if (!c.refusedListen.empty()) fresh.Refuse(c.refusedListen);
    engine = std::make_unique<CLogDownEngine>(view, factory.Connector(), clock, fresh,
                                              SLogDownSetup{pathConfig, 936, [] { return kStartTime; }});
    Run(c.rows);
    EXPECT_EQ(Engine().Log(), c.log);
    EXPECT_EQ(view.run.Get(&CRecordingView::log), c.log);
    Seq downloads;
    for (const std::string& e : record.All())
      if (e.rfind("download ", 0) == 0) downloads.push_back(e.substr(9, e.find(' ', 9) - 9));
    EXPECT_EQ(downloads, c.downloads);
    // The start lines go to the status line's control, the rest to the log's.
    const auto byControl = view.Get(&CRecordingDownView::byControl);
    EXPECT_EQ(byControl.count(kDownStatusControl) ? byControl.at(kDownStatusControl) : "",
              "[INFO] " + c.rows[c.rows.size() > 1 ? 1 : 0] + "开始下载\r\n");
    EXPECT_EQ(Engine().SummariesWritten(), 1);
    engine.reset();
  }
  std::string error;
  CDownTask task("10.0.0.1", 0, runDir, "", nullptr);
  EXPECT_EQ(DownloadTask(task, nullptr, error), -1);
  EXPECT_EQ(error, "[ERR]  参数传递错误\r\n");
  EXPECT_EQ(task.m_nStatus, -1);
}

TEST_F(LogDownRun, ProgressMovesAsDevicesAreDoneAndStartsAgainAtZero) {
  factory.units["10.0.0.1"] = {};
  factory.units["10.0.0.3"] = SDownUnit().Fail("10.0.0.3", "[ERR] 下载失败\r\n");
  factory.units["10.0.0.4"] = {};
  // 10.0.0.2 cannot log in: done at once, it counts with the first device to end.
  EXPECT_EQ(Run({"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4"}), CLogDownEngine::EStart::Started);
  EXPECT_EQ(view.Get(&CRecordingDownView::progress), (std::vector<int>{0, 500, 750, 1000}));
  EXPECT_EQ(Run({"10.0.0.1", "10.0.0.4", "10.0.0.3"}), CLogDownEngine::EStart::Started);
  EXPECT_EQ(view.Get(&CRecordingDownView::progress), (std::vector<int>{0, 500, 750, 1000, 0, 333, 666, 1000}));
  // No device logs in: every one is done when the run ends.
  EXPECT_EQ(Run({"10.0.0.8", "10.0.0.9"}), CLogDownEngine::EStart::Started);
  EXPECT_EQ(view.Get(&CRecordingDownView::progress),
            (std::vector<int>{0, 500, 750, 1000, 0, 333, 666, 1000, 0, 1000}));
}

TEST_F(LogDownRun, NoRunStartsWhileTheLastOnesWorkersWork) {
  CGate gate;
  // Holds the worker inside its download until the gate opens, which keeps the run busy for as
  // long as the checks need.
  factory.units["10.0.0.1"] = SDownUnit().OnDownload([&gate] { gate.Pass(); });
  ASSERT_EQ(Engine().StartDownload(downDir, [] { return Rows({"10.0.0.1"}); }), CLogDownEngine::EStart::Started);
  // The checks below only mean something once the worker is inside the download.
  ASSERT_TRUE(gate.WaitFor(1));
  EXPECT_TRUE(Engine().IsBusy());
  EXPECT_EQ(Engine().StartDownload(root.Join("other"), [] { return Rows({"10.0.0.1"}); }),
            CLogDownEngine::EStart::Refused);
  EXPECT_EQ(Engine().Tasks().size(), 1u);  // the working run's tasks are untouched
  EXPECT_EQ(Engine().RunBaseDir(), downDir);
  EXPECT_FALSE(fs::exists(root.Join("other")));
  // The single 0 is from the first start, so a refused one does not reset the bar of the run in
  // progress.
  EXPECT_EQ(view.Get(&CRecordingDownView::progress), std::vector<int>{0});
  gate.Open();
  ASSERT_TRUE(view.run.WaitIdle());
  Engine().WaitForRun();
  EXPECT_EQ(StatusOf("10.0.0.1"), 1);
  // The same engine takes a new run once the last has ended. The device still passes through the
  // gate, which stays open.
  EXPECT_EQ(Run({"10.0.0.1"}), CLogDownEngine::EStart::Started);
  // The refused start wrote no summary, so the count is 2 for three starts.
  EXPECT_EQ(Engine().SummariesWritten(), 2);
}

// Uses the real listener instead of the fake. The inner block ends its life before the last check,
// which reads the global flag because the object is gone by then.
TEST(LogListener, ListensWhenStartReturnsAndEndsWithItsOwner) {
  {
    CLogListener listener;
    ASSERT_FALSE(listener.IsListening());
    listener.Start();
    EXPECT_TRUE(listener.IsListening());
    EXPECT_NE(PushbackListenPort(), 0);
    listener.Start();  // one listens already: the second ends at once
    EXPECT_TRUE(listener.IsListening());
    EXPECT_EQ(listener.ListenError(), "");
  }
  EXPECT_FALSE(g_logListening);
}

}  // namespace
