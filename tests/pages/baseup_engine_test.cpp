// The baseline-upgrade work with fake devices, a recording clock and a fake ping; the advice
// rules and the analysed-log reader.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

#include "common/temp_folder.h"
#include "fixtures/gate.h"
#include "pages/base_advice.h"
#include "pages/base_up_engine.h"
#include "pages/base_up_texts.h"
#include "run_fakes.h"

namespace {

namespace fs = std::filesystem;
namespace t = base_texts;
using Seq = std::vector<std::string>;
// The fixture's package folder starts without this file. The upload at the start of a run is
// expected only where a case writes it, while the one before a big package is expected even
// without it.
const std::string kClear = "keldos-201312171001-C-Clear_system-R7.bin";

// Records its pauses with the devices' events; its time moves only by pauses and pings.
class CTimedClock final : public tessaly::IClock {
 public:
  explicit CTimedClock(CEventRecord& record) : m_record(record) {}
  // Returns at once and only moves the time, so minutes of waiting cost nothing and each wait can
  // be checked by its length and its place among the uploads.
  void Pause(tessaly::Millis length) override {
    m_record.Add("pause " + std::to_string(length.count()));
    m_now += length.count();
  }
  tessaly::Millis Now() override { return tessaly::Millis(m_now.load()); }
  // Moves the time without a record, so a ping's wait counts towards the limit but does not appear
  // as a pause.
  void Advance(tessaly::Millis by) { m_now += by.count(); }

 private:
  CEventRecord& m_record;
  // Atomic because the workers of several devices pause on the same clock.
  std::atomic<long long> m_now{0};
};

// Runs the engine against a set on disk, with fake devices, ping and clock that all write into one
// event record. A test prepares the set and the units, calls Run, which returns only after the run
// has ended, and then compares the recorded steps, the task status and the log. The record keeps
// events apart by thread, because several devices are upgraded side by side and the order between
// them is not fixed. Tests that go through several runs reset the engine and clear the record in
// between.
class BaseRun : public testing::Test {
 protected:
  // Both keep using the record, so it is declared before them and destroyed after them.
  BaseRun() : factory(record), clock(record) {}

  void SetUp() override {
    ASSERT_FALSE(base.Path().empty());
    WriteSet("V1_S2", {"a.bin", "b.bin"});
  }
  // Writes a complete set: the count, one [PAGk] section for each name, numbered from 1 in the
  // given order, and a small file for each name under ALLPAG. Calling it again for the same
  // version puts removed files back.
  void WriteSet(const std::string& version, const Seq& names) {
    std::string ini = "[TOTALNUM]\r\nnum=" + std::to_string(names.size()) + "\r\n";
    for (size_t k = 0; k < names.size(); ++k) {
      ini += "[PAG" + std::to_string(k + 1) + "]\r\nname=" + names[k] + "\r\n";
      base.Write(version + "/ALLPAG/" + names[k], "pkg " + names[k]);
    }
    base.Write(version + "/COM.ini", ini);
  }
  // Built on first use and kept until a test resets it; the next call then makes a new one with an
  // empty log and no tasks.
  CBaseUpEngine& Engine() {
    if (!engine) {
      SBaseRunOptions options;
      options.baseFolder = base.Path();
      // The package folder is passed with its trailing slash, the base folder without one.
      options.packageFolder = packages.Path() + "/";
      options.pingWait = tessaly::Millis(60000);
      options.ping = [this](const std::string& ip) {
        record.Add("ping " + ip);
        clock.Advance(tessaly::Millis(4000));  // one echo's wait
        // The first silentPings calls fail and the next one answers: with 2, the third ping
        // succeeds. The count is shared by all addresses.
        return ++pings > silentPings;
      };
      engine = std::make_unique<CBaseUpEngine>(view, factory.Connector(), clock, options);
    }
    return *engine;
  }
  // The row callback holds its own copy of the addresses, so it does not depend on this call's
  // arguments. Only a started run is waited for through the view, since a refused one may bring no
  // idle signal.
  CBaseUpEngine::EStart Run(const Seq& ips, const std::string& a = "V1", const std::string& b = "S2") {
    const auto started = Engine().StartBaseUpgrade(a, b, [ips] { return Rows(ips); });
    if (started == CBaseUpEngine::EStart::Started) {
      EXPECT_TRUE(view.WaitIdle());
    }
    // Waits for the run itself to end after the view has gone idle, so the record and the tasks
    // are complete when they are read.
    Engine().WaitForRun();
    return started;
  }
  int StatusOf(const std::string& ip) {
    for (const auto& task : Engine().Tasks())
      if (task.m_strIp == ip) return task.m_nStatus;
    // 99 means that no task has this address, which keeps it apart from 1 for success and -1 for
    // failure.
    return 99;
  }

  CEventRecord record;
  CFakeFactory factory;
  CTimedClock clock;
  CRecordingView view;
  CTempFolder base;
  CTempFolder packages;
  std::atomic<int> pings{0};
  int silentPings = 0;
  std::unique_ptr<CBaseUpEngine> engine;
};

// Each upload is followed by 4 s, and the last one by 5 s more before the restart. If a second
// controller follows, the worker waits 1 s and pings the first until it answers; otherwise it
// waits 3 s and logs out. The one logout names the first controller's address, also in a dual
// unit.
TEST_F(BaseRun, UploadsRestartsAndPingWaitPerController) {
  struct Case {
    const char* what;
    bool dual;
    int silentPings;
    bool clearPresent;
    Seq expected;
  };
  const Case cases[] = {
      {"single controller: no ping", false, 0, false,
       {"upload 10.0.0.1 a.bin", "pause 4000", "upload 10.0.0.1 b.bin", "pause 4000", "pause 5000",
        "reboot 10.0.0.1", "pause 3000", "logout 10.0.0.1"}},
      {"dual: pings until one answers, then the second controller", true, 2, false,
       {"upload 10.0.0.1 a.bin", "pause 4000", "upload 10.0.0.1 b.bin", "pause 4000", "pause 5000",
        "reboot 10.0.0.1", "pause 1000", "ping 10.0.0.1", "ping 10.0.0.1", "ping 10.0.0.1",
        "upload 10.0.0.2 a.bin", "pause 4000", "upload 10.0.0.2 b.bin", "pause 4000", "pause 5000",
        "reboot 10.0.0.2", "pause 3000", "logout 10.0.0.1"}},
      {"clear-system package first, once", true, 0, true,
       {"upload 10.0.0.1 " + kClear, "pause 2000", "upload 10.0.0.1 a.bin", "pause 4000", "upload 10.0.0.1 b.bin",
        "pause 4000", "pause 5000", "reboot 10.0.0.1", "pause 1000", "ping 10.0.0.1", "upload 10.0.0.2 a.bin",
        "pause 4000", "upload 10.0.0.2 b.bin", "pause 4000", "pause 5000", "reboot 10.0.0.2", "pause 3000",
        "logout 10.0.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The old engine goes before the record and the units are changed, so nothing of the previous
    // case can reach them.
    engine.reset();
    record.Clear();
    pings = 0;
    silentPings = c.silentPings;
    factory.units = {{"10.0.0.1", {"", c.dual ? "10.0.0.2" : "", {}}}};
    std::error_code ec;
    // The error code makes a missing file harmless, which is the normal state in the first case.
    fs::remove(packages.Join(kClear), ec);
    if (c.clearPresent) packages.Write(kClear, "CLEAR");
    ASSERT_EQ(Run({"10.0.0.1"}), CBaseUpEngine::EStart::Started);
    const auto threads = record.Threads();
    // One device gives two recorded threads, and the worker's steps are the second. An extra
    // thread would show up here.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[1], c.expected);
    EXPECT_EQ(StatusOf("10.0.0.1"), 1);
    EXPECT_NE(Engine().Log().find(t::kWorking), std::string::npos);
    EXPECT_NE(Engine().Log().find("全部升级任务最终结果如下：\r\n10.0.0.1升级成功\r\n"), std::string::npos);
  }
}

// The clear-system package goes up directly before big.bin, which is neither first nor last in the
// set, so the check covers its place as well as its presence. It is followed by 3 s here, against
// 2 s when it opens a run.
TEST_F(BaseRun, PackagesInComIniOrderAndClearSystemBeforeBigOnes) {
  WriteSet("V2_S1", {"z.bin", "big.bin", "a.bin"});
  // Grows the file to one byte over 20 million; the two small packages around it get no
  // clear-system upload.
  fs::resize_file(base.Join("V2_S1/ALLPAG/big.bin"), 20000001);  // sparse: no disk is spent
  factory.units["10.0.0.1"] = {};
  ASSERT_EQ(Run({"10.0.0.1"}, "V2", "S1"), CBaseUpEngine::EStart::Started);
  const Seq expected = {"upload 10.0.0.1 z.bin", "pause 4000", "upload 10.0.0.1 " + kClear, "pause 3000",
                        "upload 10.0.0.1 big.bin", "pause 4000", "upload 10.0.0.1 a.bin", "pause 4000",
                        "pause 5000", "reboot 10.0.0.1", "pause 3000", "logout 10.0.0.1"};
  EXPECT_EQ(record.Threads().at(1), expected);
  // The run folder ends with a slash, so a package name can be appended directly.
  EXPECT_EQ(Engine().RunDir(), base.Path() + "/V2_S1/ALLPAG/");
}

// Covers a missing choice, a missing COM.ini, a package that is not found and a count that does
// not match. Each ends with one box and an emptied status, before the device rows are read.
TEST_F(BaseRun, StartChecksEndTheStartWithTheirBox) {
  // The box repeats the package name exactly as COM.ini gives it, path parts included.
  base.Write("V1_S3/COM.ini", "[TOTALNUM]\r\nnum=1\r\n[PAG1]\r\nname=../V1_S2/ALLPAG/a.bin\r\n");
  // Announces two packages but has a section for one, so the set is incomplete although the listed
  // file exists.
  base.Write("V1_S4/COM.ini", "[TOTALNUM]\r\nnum=2\r\n[PAG1]\r\nname=a.bin\r\n");
  base.Write("V1_S4/ALLPAG/a.bin", "x");
  struct Case {
    const char* a;
    const char* b;
    CBaseUpEngine::EStart result;
    std::string box;
  };
  const Case cases[] = {
      {"V1", "", CBaseUpEngine::EStart::NoVersion, t::kChooseVersion},
      {"", "S2", CBaseUpEngine::EStart::NoVersion, t::kChooseVersion},
      {"V9", "S2", CBaseUpEngine::EStart::SetUnusable, "所选基线版本不存在基线包配置文件\r\n"},
      {"V1", "S3", CBaseUpEngine::EStart::SetUnusable, "所选基线版本基线包文件不存在：../V1_S2/ALLPAG/a.bin\r\n"},
      {"V1", "S4", CBaseUpEngine::EStart::SetUnusable, "所选基线版本基线包数量不完整\r\n"},
  };
  factory.units["10.0.0.1"] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + "_" + c.b);
    view.Clear();
    bool rowsRead = false;
    // The callback sets a flag, which shows that a failed check ends the start before the rows are
    // asked for.
    EXPECT_EQ(Engine().StartBaseUpgrade(c.a, c.b, [&] { rowsRead = true; return Rows({"10.0.0.1"}); }), c.result);
    EXPECT_EQ(view.Get(&CRecordingView::messages), Seq{c.box});
    EXPECT_EQ(view.Get(&CRecordingView::statuses), Seq{""});
    EXPECT_FALSE(rowsRead);
    // A failed start has to release the engine, as the next case starts on the same one.
    EXPECT_FALSE(Engine().IsBusy());
  }
  EXPECT_TRUE(record.All().empty());  // nothing connected
}

TEST_F(BaseRun, AControllerThatNeverAnswersFailsItsTaskAndTheRunEnds) {
  // More silent pings than fit into the wait, so only the time limit can end it.
  silentPings = 1000000;
  // A second, single-controller device runs alongside, which shows that one failed task does not
  // stop the others.
  factory.units = {{"10.0.0.1", {"", "10.0.0.2", {}}}, {"10.0.0.3", {}}};
  ASSERT_EQ(Run({"10.0.0.1", "10.0.0.3"}), CBaseUpEngine::EStart::Started);
  EXPECT_EQ(StatusOf("10.0.0.1"), -1);
  EXPECT_EQ(StatusOf("10.0.0.3"), 1);
  // With two workers the thread order is open, so the thread is found by a step that only it
  // contains.
  const Seq first = record.ThreadWith("reboot 10.0.0.1");
  // Echoes of 4 s each until the 60 s of the setting have passed; the other worker's pauses
  // share the clock, so the wait may end a few echoes sooner, never later.
  const auto echoes = std::count(first.begin(), first.end(), "ping 10.0.0.1");
  // At 4 s an echo, 60 s hold 15. The other worker's pauses of 4, 4, 5 and 3 s can take up 16 s of
  // that, which is four echoes and leaves 11; the lower bound of 10 gives one to spare.
  EXPECT_LE(echoes, 15);
  EXPECT_GE(echoes, 10);
  // The second controller stays untouched while the first has not come back, so the unit does not
  // lose both.
  EXPECT_EQ(std::count(first.begin(), first.end(), "upload 10.0.0.2 a.bin"), 0);
  // The session is closed on the failure path too.
  EXPECT_EQ(first.back(), "logout 10.0.0.1");
  const std::string log = Engine().Log();
  EXPECT_NE(log.find("[ERR] 10.0.0.1升级失败，重启后60秒内未能ping通设备\r\n"), std::string::npos);
  EXPECT_NE(log.find("10.0.0.1升级失败\r\n"), std::string::npos);
  EXPECT_NE(log.find("10.0.0.3升级成功\r\n"), std::string::npos);
}

// A failure during the uploads ends the task before any restart, and the device is still logged
// out. Both units have a second controller, which does not change this.
TEST_F(BaseRun, FailuresLogTheirTextAndEndTheTask) {
  struct Case {
    const char* what;
    std::map<std::string, int> results;
    bool removeB;
    std::string line;
  };
  const Case cases[] = {
      {"upload refused", {{"a.bin", 7}}, false, "[ERR] 10.0.0.1升级失败，升级包:a.bin上传失败\r\n"},
      {"package gone after the check", {}, true, "[ERR] 10.0.0.1升级失败，没有找到升级包:b.bin\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    record.Clear();
    // Writes the set again for each case, so a package removed by one case is back for the next.
    WriteSet("V1_S2", {"a.bin", "b.bin"});
    factory.units = {{"10.0.0.1", {"", "10.0.0.2", {c.results, {}, {}}}}};
    if (c.removeB) {
      // Gone between the start's check and the worker's upload.
      factory.units["10.0.0.1"].behaviour.onUpload = [this] { fs::remove(base.Join("V1_S2/ALLPAG/b.bin")); };
    }
    ASSERT_EQ(Run({"10.0.0.1"}), CBaseUpEngine::EStart::Started);
    EXPECT_EQ(StatusOf("10.0.0.1"), -1);
    EXPECT_NE(Engine().Log().find(c.line), std::string::npos) << Engine().Log();
    const Seq seq = record.ThreadWith("logout 10.0.0.1");
    // The thread is looked up by its logout, so this also needs the logout to have been recorded.
    EXPECT_EQ(std::count(seq.begin(), seq.end(), "reboot 10.0.0.1"), 0);
  }
}

// The first controller has its packages and restarts; the failure on the second names the second.
TEST_F(BaseRun, TheSecondControllersFailureNamesThatController) {
  struct Case {
    const char* what;
    bool refuse;  // else b.bin goes once the first controller has it
    std::string line;
  };
  const Case cases[] = {
      {"upload refused", true, "[ERR] 10.0.0.2升级失败，升级包:b.bin上传失败\r\n"},
      {"package gone", false, "[ERR] 10.0.0.2升级失败，没有找到升级包:b.bin\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    record.Clear();
    WriteSet("V1_S2", {"a.bin", "b.bin"});
    std::atomic<int> uploads{0};
    SFakeBehaviour behaviour;
    if (c.refuse) {
      behaviour.uploadResults["10.0.0.2 b.bin"] = 7;
    } else {
      behaviour.onUpload = [&] {
        if (++uploads == 2) fs::remove(base.Join("V1_S2/ALLPAG/b.bin"));
      };
    }
    factory.units = {{"10.0.0.1", {"", "10.0.0.2", behaviour}}};
    ASSERT_EQ(Run({"10.0.0.1"}), CBaseUpEngine::EStart::Started);
    EXPECT_EQ(StatusOf("10.0.0.1"), -1);
    EXPECT_EQ(Engine().Log(), std::string(t::kWorking) + "[INFO] 10.0.0.1开始升级\r\n" + c.line + t::kSummaryHeader +
                                  "10.0.0.1升级失败\r\n");
    const Seq seq = record.ThreadWith("logout 10.0.0.1");
    EXPECT_EQ(std::count(seq.begin(), seq.end(), "reboot 10.0.0.1"), 1);
    EXPECT_EQ(std::count(seq.begin(), seq.end(), "reboot 10.0.0.2"), 0);
  }
}

// The upload callback holds the worker at the gate, which keeps the first run busy for as long as
// the second start needs.
TEST_F(BaseRun, NoSecondStartWhileTheRunWorks) {
  CGate gate;
  factory.units["10.0.0.1"] = {"", "", {{}, [&gate] { gate.Pass(); }, {}}};
  ASSERT_EQ(Engine().StartBaseUpgrade("V1", "S2", [] { return Rows({"10.0.0.1"}); }), CBaseUpEngine::EStart::Started);
  // Waits until the worker has reached the gate, so the second start certainly meets a run in
  // progress.
  ASSERT_TRUE(gate.WaitFor(1));
  EXPECT_EQ(Engine().StartBaseUpgrade("V1", "S2", [] { return Rows({"10.0.0.1"}); }), CBaseUpEngine::EStart::Refused);
  // The gate has to open before the waits below, or the run could not end.
  gate.Open();
  ASSERT_TRUE(view.WaitIdle());
  // The gate is a local of this test, so the run has to be over before the function returns.
  Engine().WaitForRun();
  // One summary shows that the refused start did not queue a run of its own.
  EXPECT_EQ(Engine().SummariesWritten(), 1);
}

// The result comes first: -1 gives the no-analysis text even with a version present. Then come an
// empty version and one that is not QMB; all three leave the version and target cells empty. Only
// after that is the version compared with the latest: QMBV4 and QMBV5 against QMBV4 both count as
// latest, while QMBV3 gets QMBV4 as its target.
TEST(BaseAdvice, RulesInOrder) {
  struct Case {
    int result;
    const char* version;
    const char* advice;
    const char* os;
    const char* latest;
    SAdviceCells cells;
  };
  // A named string, because the cases keep pointers from c_str() that are valid only while it
  // lives.
  const std::string faulty = t::kAdviseFaulty;
  const Case cases[] = {
      {-1, "QMBV3", faulty.c_str(), "", "QMBV4", {"", t::kNoAnalysis, ""}},
      {0, "", faulty.c_str(), "", "QMBV4", {"", t::kNoVersion, ""}},
      {0, "SAN 2.0", t::kAdviseNormal, "", "QMBV4", {"", t::kNotQmb, ""}},
      {0, "QMBV4", faulty.c_str(), "", "QMBV4", {"QMBV4", t::kLatestFaulty, ""}},
      {0, "QMBV3", faulty.c_str(), "", "QMBV4", {"QMBV3", faulty, "QMBV4"}},
      {0, "QMBV5", t::kAdviseNormal, "", "QMBV4", {"QMBV5", t::kLatestNormal, ""}},
      {0, "QMBV3", t::kAdviseNormal, "", "QMBV4", {"QMBV3", t::kAdviseLatest, "QMBV4"}},
      {0, "QMBV3", t::kAdviseNormal, "9.1.2-x", "QMBV4", {"QMBV3", t::kAdviseLatest, t::kTarget912}},
      {0, "QMBV3", faulty.c_str(), "V9.1.2", "QMBV4", {"QMBV3", faulty, t::kTarget912}},
      {0, "QMBV3", t::kAtLatest, "", "", {"QMBV3", "", ""}},
      {0, "QMBV3", "", "", "QMBV4", {"QMBV3", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " / " + c.advice + " / " + c.latest);
    // An operating system text containing 9.1.2 replaces the latest version as the target, with or
    // without text around it. The advice cell is the same as without it.
    EXPECT_EQ(ApplyAdviceRules(c.result, c.version, c.advice, c.os, c.latest), c.cells);
  }
}

TEST(BaseAdvice, TextLinesGiveVersionAdviceAndModel) {
  struct Case {
    const char* text;
    const char* latest;
    const char* modelIn;
    std::string version, advice, model;
  };
  const Case cases[] = {
      {"存储运行正常\r\n软件版本：QMB V3.1.6\r\n存储运行异常\r\n", "QMBV4", "UNKOWN", "QMBV3.1.6", t::kAdviseNormal,
       "UNKOWN"},
      {"存储运行异常\r\n正常\r\nxQMB V2\r\n", "", "UNKOWN", "QMBV2", std::string(t::kAtLatest) + t::kAdviseNormal,
       "UNKOWN"},
      {"xQMB V2\r\n", "", "UNKOWN", "QMBV2", t::kAtLatest, "UNKOWN"},
      {"型号 TQ-R316\r\n版本 SAN 2.0\r\n", "", "UNKOWN-1", "SAN 2.0", "", "TQ-R316"},
      {"型号 TQ-R316\r\n", "", "Unknown", "", "", "Unknown"},
      {"", "", "M", "", "", "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string version, advice, model = c.modelIn;
    ReadAdviceText(c.text, c.latest, version, advice, model);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(advice, c.advice);
    EXPECT_EQ(model, c.model);
  }
}

// From the analysed text to the row's cells: the health read before the version line decides
// the advice at the latest version too.
TEST(BaseAdvice, HealthDecidesTheRowAtAndBelowTheLatestVersion) {
  struct Case {
    const char* text;
    SAdviceCells cells;
  };
  const Case cases[] = {
      {"存储运行存在异常\r\n软件版本：QMB V3.2\r\n", {"QMBV3.2", t::kLatestFaulty, ""}},
      {"存储运行正常\r\n软件版本：QMB V3.3\r\n", {"QMBV3.3", t::kLatestNormal, ""}},
      {"存储运行存在异常\r\n软件版本：QMB V3.1\r\n", {"QMBV3.1", t::kAdviseFaulty, "QMBV3.2"}},
      {"存储运行正常\r\n软件版本：QMB V3.1\r\n", {"QMBV3.1", t::kAdviseLatest, "QMBV3.2"}},
      {"软件版本：QMB V3.2\r\n", {"QMBV3.2", "", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string version, advice, model;
    ReadAdviceText(c.text, "QMBV3.2", version, advice, model);
    EXPECT_EQ(ApplyAdviceRules(0, version, advice, "", "QMBV3.2"), c.cells);
  }
}

// A digit directly before or after the address makes it another one, and so does a further number
// group joined by a dot, while the dot of ".log" does not. In the last case the first hit is
// rejected and the search goes on to the second.
TEST(BaseAdvice, AddressMatchedWhole) {
  const struct {
    const char* name;
    bool holds;
  } cases[] = {
      {"10.0.0.1.log.txt", true},   {"dev_10.0.0.1_a.log.txt", true}, {"10.0.0.15.log.txt", false},
      {"110.0.0.1.log.txt", false}, {"10.0.0.1.5.log.txt", false},    {"2.10.0.0.1.log.txt", false},
      {"10.0.0.15_10.0.0.1.log.txt", true},
  };
  for (const auto& c : cases) EXPECT_EQ(NameHoldsAddress(c.name, "10.0.0.1"), c.holds) << c.name;
}

TEST(BaseAdvice, AnalysisFileSearch) {
  CTempFolder logs;
  CTempFolder outside;
  ASSERT_FALSE(logs.Path().empty());
  outside.Write("10.0.0.9.log.txt", "QMB V9\r\n");
  logs.Write("a/10.0.0.15.log.txt", "QMB V1\r\n");
  logs.Write("a/manipulate.log/10.0.0.1.log.txt", "QMB V2\r\n");
  logs.Write("b/10.0.0.1.log.txt", "存储运行异常\r\nQMB V3\r\n");
  logs.Write("c/10.0.0.1.zip", "");
  // Both links lead to a real analysis file outside the logs, so the empty result for that address
  // shows that neither a linked folder nor a linked file is followed.
  fs::create_directory_symlink(outside.Path(), logs.Join("d"));
  fs::create_symlink(outside.Join("10.0.0.9.log.txt"), logs.Join("10.0.0.9.log.txt"));

  EXPECT_EQ(FindAnalysisFile(logs.Path(), "10.0.0.1"), logs.Join("b/10.0.0.1.log.txt"));
  EXPECT_EQ(FindAnalysisFile(logs.Path(), "10.0.0.9"), "");
  EXPECT_EQ(FindAnalysisFile("", "10.0.0.1"), "");

  std::string version, advice, model = "UNKOWN", file;
  // Returns 0 when a file was found and read. The advice is the faulty text, because a latest
  // version is passed and the file's state line reports a fault.
  EXPECT_EQ(ReadDeviceAdvice(logs.Path(), "10.0.0.1", "QMBV4", 936, version, advice, model, file), 0);
  EXPECT_EQ(version, "QMBV3");
  EXPECT_EQ(advice, t::kAdviseFaulty);
  // No file matches this address, which gives -1, the value the rules turn into the no-analysis
  // text.
  EXPECT_EQ(ReadDeviceAdvice(logs.Path(), "10.0.0.7", "", 936, version, advice, model, file), -1);
}

// Joins each name of the first list with each of the second as A_B and counts only folders that
// hold a COM.ini. QMBV3.3 has packages but no COM.ini, so QMBV3.2 wins, although it is last in the
// list and exists only with SAN.
TEST(BaseAdvice, LatestVersionIsTheNewestSetOnDisk) {
  CTempFolder base;
  base.Write("QMBV3.1_NVR/COM.ini", "");
  base.Write("QMBV3.2_SAN/COM.ini", "");
  base.Write("QMBV3.3_NVR/ALLPAG/x", "");  // no COM.ini: no set
  EXPECT_EQ(LatestBaselineVersion(base.Path(), {"QMBV3.1", "QMBV3.3", "QMBV3.2"}, {"NVR", "SAN"}), "QMBV3.2");
  // Both names are known, but there is no folder for this pair, so the result is empty.
  EXPECT_EQ(LatestBaselineVersion(base.Path(), {"QMBV3.1"}, {"SAN"}), "");
}

}  // namespace
