// The run framework and the patch-upgrade work, with fake devices and a recording clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>

#include "common/temp_folder.h"
#include "fixtures/gate.h"
#include "pages/patch_up_engine.h"
#include "pages/patch_up_texts.h"
#include "run_fakes.h"

namespace {

namespace fs = std::filesystem;
using Seq = std::vector<std::string>;
// The engine looks for this name in its package folder. That folder starts empty in these tests,
// so the package is sent first only where a test writes it there.
const std::string kClear = "keldos-201312171001-C-Clear_system-R7.bin";

// Members are destroyed in reverse order, so the engine, declared last, goes before the view,
// clock, factory and folders it works with. The record comes first because the factory and the
// clock are constructed from it.
class PatchRun : public testing::Test {
 protected:
  PatchRun() : factory(record), clock(record) {}

  // Gives each test a valid start: two small packages and a COM.ini that names both. Tests that
  // need another state overwrite or remove these files.
  void SetUp() override {
    ASSERT_FALSE(patchDir.Path().empty());
    ASSERT_FALSE(packageDir.Path().empty());
    WriteComIni({"a.bin", "b.bin"});
    patchDir.Write("a.bin", "AAAA");
    patchDir.Write("b.bin", "BBBB");
  }
  // A negative count writes the number of names. Any other count is written as given, so it can
  // disagree with the entries: two names with count 3 give num=3 but only PAG1 and PAG2, which
  // leaves the third entry empty.
  void WriteComIni(const std::vector<std::string>& names, int count = -1) {
    std::string ini = "[TOTALNUM]\r\nnum=" + std::to_string(count < 0 ? static_cast<int>(names.size()) : count) + "\r\n";
    for (size_t k = 0; k < names.size(); ++k) ini += "[PAG" + std::to_string(k + 1) + "]\r\nname=" + names[k] + "\r\n";
    patchDir.Write("COM.ini", ini);
  }
  // Made on first use. After engine.reset() the next call builds a fresh engine with no tasks,
  // log, summary count or restart choice from before, so SetRestart has to be called again after a
  // reset.
  CPatchUpEngine& Engine() {
    if (!engine)
      engine = std::make_unique<CPatchUpEngine>(view, factory.Connector(), clock, packageDir.Path() + "/", 936);
    return *engine;
  }
  // One run to its end.
  CPatchUpEngine::EStart Run(const std::vector<std::string>& ips, const Seq& packages = {"a.bin", "b.bin"}) {
    // The addresses are copied into the row source, so it does not depend on the caller's list.
    // The view falling idle and the run's end are waited for separately; after both, tasks, log
    // and record can be read. Starts that end without a run come through here too, and the caller
    // gets their result.
    const auto started = Engine().StartPatchUpgrade(packages, patchDir.Path(), [ips] { return Rows(ips); });
    EXPECT_TRUE(view.WaitIdle());
    Engine().WaitForRun();
    return started;
  }
  // Gives 1 for an upgraded unit and -1 for a failed one. 99 means that no task has this address
  // as its own, so a missing task cannot pass for either result.
  int StatusOf(const std::string& ip) {
    for (const auto& t : Engine().Tasks())
      if (t.m_strIp == ip) return t.m_nStatus;
    return 99;
  }

  CEventRecord record;
  CFakeFactory factory;
  CRecordingClock clock;
  CRecordingView view;
  CTempFolder patchDir;
  CTempFolder packageDir;
  std::unique_ptr<CPatchUpEngine> engine;
};

// At most five slices, and never an empty one. The remainder goes one each to the first slices: 7
// tasks are 5 times 1 with 2 left over, giving 2, 2, 1, 1, 1, and 51 give 11 and four times 10.
TEST(Slicing, SizesInStartOrder) {
  struct Case {
    int tasks;
    std::vector<int> sizes;
  };
  const Case cases[] = {
      {0, {}},          {1, {1}}, {3, {1, 1, 1}}, {5, {1, 1, 1, 1, 1}}, {7, {2, 2, 1, 1, 1}},
      {12, {3, 3, 2, 2, 2}}, {50, {10, 10, 10, 10, 10}}, {51, {11, 10, 10, 10, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(SliceSizes(c.tasks), c.sizes) << c.tasks;
}

// A value is put in as it stands: the %s inside the first value is not filled with -200, which
// goes to the %d. A placeholder with no value left stays in the text.
TEST(FillText, ValuesAreNeverReadAsFormats) {
  EXPECT_EQ(FillText("a %s b %d c", {"x%s", "-200"}), "a x%s b -200 c");
  EXPECT_EQ(FillText("%s%s", {"only"}), "only%s");
}

TEST_F(PatchRun, CountsBoxesAndSummaryByRows) {
  factory.units["10.0.0.1"] = {};
  factory.units["10.0.0.2"] = {"bad password", "", {}};
  factory.units["10.0.0.3"] = {"", "10.0.0.4", {}};
  struct Case {
    const char* what;
    std::vector<std::string> rows;
    int tried, failed, tasks;
    std::vector<std::string> messages;
    std::string log;  // empty: no worker ran
  };
  const std::string header = patch_texts::kSummaryHeader;
  const std::string failedHeader = patch_texts::kLoginFailedHeader;
  const Case cases[] = {
      {"no row", {}, 0, 0, 0, {"Check to select device IP to upgrade."}, ""},
      {"every login fails", {"10.0.0.2", "10.0.0.9"}, 2, 2, 0, {"Failed to connect to any device."}, ""},
      {"one done, one failed login",
       {"10.0.0.1", "10.0.0.2"},
       2, 1, 1, {},
       "[INFO] 10.0.0.1Upgrade\r\n" + header + "10.0.0.1Upgraded.\r\n" + failedHeader + "10.0.0.2bad password\r\n"},
      {"duplicate and peer rows are passed over",
       {"10.0.0.3", "10.0.0.4", "10.0.0.3", "10.0.0.1", "10.0.0.1"},
       2, 0, 2, {},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    view.Clear();
    EXPECT_EQ(Run(c.rows), CPatchUpEngine::EStart::Started);
    EXPECT_EQ(Engine().Tried(), c.tried);
    EXPECT_EQ(Engine().FailedCount(), c.failed);
    EXPECT_EQ(Engine().Tasks().size(), static_cast<size_t>(c.tasks));
    EXPECT_EQ(view.Get(&CRecordingView::messages), c.messages);
    EXPECT_EQ(Engine().SummariesWritten(), c.tasks > 0 ? 1 : 0);
    if (!c.log.empty()) {
      EXPECT_EQ(Engine().Log(), c.log);
    }
    if (c.tasks == 0) {
      EXPECT_EQ(Engine().Log(), "");
      EXPECT_EQ(view.Get(&CRecordingView::statuses).back(), "");
    }
    EXPECT_EQ(view.Get(&CRecordingView::log), Engine().Log());
    EXPECT_FALSE(Engine().IsBusy());
  }
  // The engine's own duplicate test, on the last run's tasks.
  EXPECT_TRUE(Engine().IsDeviceQueued("10.0.0.4"));
  EXPECT_TRUE(Engine().IsDeviceQueued("10.0.0.1"));
  EXPECT_FALSE(Engine().IsDeviceQueued("10.0.0.2"));
}

// The thread that logs in also starts the workers. It pauses 1000 once after the last login, then
// 2000 after each of the five worker starts.
TEST_F(PatchRun, StarterPausesOnceThenAfterEveryThreadStart) {
  std::vector<std::string> ips;
  for (int i = 1; i <= 7; ++i) {
    ips.push_back("10.0.1." + std::to_string(i));
    factory.units[ips.back()] = {};
  }
  Run(ips, {"a.bin"});
  // The starter records first, as it does all the logins before any worker exists.
  const Seq starter = record.Threads().front();
  Seq expected;
  for (const auto& ip : ips) expected.push_back("login " + ip);
  expected.push_back("pause 1000");
  for (int i = 0; i < 5; ++i) expected.push_back("pause 2000");
  EXPECT_EQ(starter, expected);
  // Five workers over 0-1, 2-3, 4, 5, 6.
  EXPECT_EQ(record.ThreadWith("upload 10.0.1.1 a.bin"),
            (Seq{"upload 10.0.1.1 a.bin", "pause 4000", "pause 5000", "logout 10.0.1.1", "upload 10.0.1.2 a.bin",
                 "pause 4000", "pause 5000", "logout 10.0.1.2"}));
  EXPECT_EQ(record.ThreadWith("upload 10.0.1.3 a.bin").size(), 8u);
  for (const char* ip : {"10.0.1.5", "10.0.1.6", "10.0.1.7"})
    EXPECT_EQ(record.ThreadWith(std::string("upload ") + ip + " a.bin").size(), 4u) << ip;
  // The starter and five workers; the pauses must not come from further threads.
  EXPECT_EQ(record.Threads().size(), 6u);
}

// Each package is followed by a pause of 4000 and the last one by a further 5000, then comes the
// restart if chosen. A dual unit does all this for one controller before the other is touched.
// When restarting, 300000 passes between the first reboot and the peer's first upload, but only
// 3000 after the final reboot. The logout comes once, at the very end, under the first
// controller's address.
TEST_F(PatchRun, UploadPauseRestartOrderPerController) {
  struct Case {
    const char* what;
    bool dual;
    bool restart;
    bool clearPresent;
    Seq expected;
  };
  const Case cases[] = {
      {"single, no restart", false, false, false,
       {"upload 10.0.0.1 a.bin", "pause 4000", "upload 10.0.0.1 b.bin", "pause 4000", "pause 5000",
        "logout 10.0.0.1"}},
      {"single, restart", false, true, false,
       {"upload 10.0.0.1 a.bin", "pause 4000", "upload 10.0.0.1 b.bin", "pause 4000", "pause 5000",
        "reboot 10.0.0.1", "pause 3000", "logout 10.0.0.1"}},
      {"dual, no restart", true, false, false,
       {"upload 10.0.0.1 a.bin", "pause 4000", "upload 10.0.0.1 b.bin", "pause 4000", "pause 5000",
        "upload 10.0.0.2 a.bin", "pause 4000", "upload 10.0.0.2 b.bin", "pause 4000", "pause 5000",
        "logout 10.0.0.1"}},
      {"dual, restart", true, true, false,
       {"upload 10.0.0.1 a.bin", "pause 4000", "upload 10.0.0.1 b.bin", "pause 4000", "pause 5000",
        "reboot 10.0.0.1", "pause 300000", "upload 10.0.0.2 a.bin", "pause 4000", "upload 10.0.0.2 b.bin",
        "pause 4000", "pause 5000", "reboot 10.0.0.2", "pause 3000", "logout 10.0.0.1"}},
      {"clear-system package first", false, false, true,
       {"upload 10.0.0.1 " + kClear, "pause 2000", "upload 10.0.0.1 a.bin", "pause 4000", "upload 10.0.0.1 b.bin",
        "pause 4000", "pause 5000", "logout 10.0.0.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    record.Clear();
    // Replaces the whole map, so the peer of a dual case does not carry over into a single one.
    factory.units = {{"10.0.0.1", {"", c.dual ? "10.0.0.2" : "", {}}}};
    std::error_code ec;
    // The folder is shared by the cases, so a clear-system package written earlier must go; the
    // error code keeps its absence from throwing.
    fs::remove(packageDir.Join(kClear), ec);
    if (c.clearPresent) packageDir.Write(kClear, "CLEAR");
    Engine().SetRestart(c.restart);
    Run({"10.0.0.1"});
    const auto threads = record.Threads();
    // One unit needs one worker, so there are two threads, and the second to record is the worker.
    ASSERT_EQ(threads.size(), 2u);
    EXPECT_EQ(threads[1], c.expected);
    EXPECT_EQ(StatusOf("10.0.0.1"), 1);
  }
}

// The limit itself is still allowed: 20000000 bytes go out directly, one byte more sends the
// clear-system package first. That package is not in the package folder here, so its upload comes
// from the size rule alone, and it is followed by 5000 rather than the 2000 used when the file is
// present.
TEST_F(PatchRun, ClearSystemBeforePackagesOverTwentyMillionBytes) {
  struct Case {
    std::uintmax_t size;
    Seq expected;
  };
  const Case cases[] = {
      {20000000, {"upload 10.0.0.1 big.bin", "pause 4000", "pause 5000", "logout 10.0.0.1"}},
      {20000001,
       {"upload 10.0.0.1 " + kClear, "pause 5000", "upload 10.0.0.1 big.bin", "pause 4000", "pause 5000",
        "logout 10.0.0.1"}},
  };
  factory.units["10.0.0.1"] = {};
  WriteComIni({"big.bin"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // A new engine per case, so that the size is judged afresh; the record is cleared as it would
    // otherwise still hold the earlier threads.
    engine.reset();
    record.Clear();
    patchDir.Write("big.bin", "");
    fs::resize_file(patchDir.Join("big.bin"), c.size);  // sparse: no disk is spent
    Run({"10.0.0.1"}, {"big.bin"});
    EXPECT_EQ(record.Threads().at(1), c.expected);
  }
}

// A failing task stops at its first failing step, skips the restart and the second controller, but
// still logs out. The uploads column counts attempts on one controller: the refused b.bin is
// included, giving 2, while gone.bin is never sent, giving 1.
TEST_F(PatchRun, FailuresLogTheirTextAndEndTheTask) {
  struct Case {
    const char* what;
    std::vector<std::string> comNames;
    int comCount;  // -1: as many as names; -2: no COM.ini
    Seq packages;
    int refuseB;   // upload result of b.bin
    int status;
    std::string logged;  // between the start line and the summary
    size_t uploads;
  };
  const std::string mismatch = "The upgrade package does not match the configuration file\r\nFileName:x.bin\r\n";
  // An empty entry within the count fails the task, without a text of its own if the named files
  // exist. With x.bin and y.bin absent as well, the mismatch line appears once and each file gets
  // its FileName line. An absent file alone does not fail it: with x.bin as the only entry, the
  // checked a.bin is still sent.
  const Case cases[] = {
      {"no COM.ini", {}, -2, {"a.bin"}, 0, -1, "Number of upgrade patch is 0 or unavailable.\r\n", 0},
      {"count 0", {}, 0, {"a.bin"}, 0, -1, "Number of upgrade patch is 0 or unavailable.\r\n", 0},
      {"count 3 with two entries", {"a.bin", "b.bin"}, 3, {"a.bin"}, 0, -1, "", 0},
      {"missing file then an empty entry", {"x.bin", "y.bin"}, 3, {"a.bin"}, 0, -1,
       mismatch + "FileName:y.bin\r\n", 0},
      {"COM.ini names an absent file that is not checked", {"x.bin"}, -1, {"a.bin"}, 0, 1, "", 1},
      {"checked package absent", {"a.bin"}, -1, {"a.bin", "gone.bin"}, 0, -1,
       "[ERR] 10.0.0.1:Upgrading failed. Failed to find upgrade patch::gone.bin\r\n", 1},
      {"upload refused", {"a.bin"}, -1, {"a.bin", "b.bin"}, -200, -1,
       "[ERR] Failed to upgrade 10.0.0.1. Failed to upload upgrade patch: b.bin.ret: -200\r\n", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    record.Clear();
    // The unit is dual and restart is on in every case, so that a task which wrongly went on after
    // a failure would show in the record. A result of 0 for b.bin means accepted.
    factory.units = {{"10.0.0.1", {"", "10.0.0.2", {{{"b.bin", c.refuseB}}, {}, {}}}}};
    std::error_code ec;
    // The file from the previous case is removed first, so the case marked -2 really has none.
    fs::remove(patchDir.Join("COM.ini"), ec);
    if (c.comCount != -2) WriteComIni(c.comNames, c.comCount);
    Engine().SetRestart(true);
    Run({"10.0.0.1"}, c.packages);
    EXPECT_EQ(StatusOf("10.0.0.1"), c.status);
    const std::string word = c.status == 1 ? "Upgraded.\r\n" : "Upgrade failed.\r\n";
    EXPECT_EQ(Engine().Log(), "[INFO] 10.0.0.1Upgrade\r\n" + c.logged + "Upgrade task results are as below:\r\n" +
                                  "10.0.0.1" + word);
    const auto all = record.All();
    // rfind with position 0 matches only at the start of the event, which makes it a prefix test.
    const size_t uploads = std::count_if(all.begin(), all.end(), [](const std::string& e) { return e.rfind("upload ", 0) == 0; });
    // A done dual unit sends to both controllers.
    EXPECT_EQ(uploads, c.status == 1 ? 2 * c.uploads : c.uploads);
    if (c.status != 1) {
      EXPECT_EQ(std::count(all.begin(), all.end(), "reboot 10.0.0.1"), 0);
      EXPECT_EQ(std::count(all.begin(), all.end(), "upload 10.0.0.2 a.bin"), 0);
    }
    // Success or failure, the session is ended exactly once.
    EXPECT_EQ(std::count(all.begin(), all.end(), "logout 10.0.0.1"), 1);
  }
}

// The first controller has its packages; the failure on the second names the second.
TEST_F(PatchRun, TheSecondControllersFailureNamesThatController) {
  struct Case {
    const char* what;
    bool refuse;  // else b.bin goes once the first controller has it
    std::string logged;
  };
  const Case cases[] = {
      {"upload refused", true, "[ERR] Failed to upgrade 10.0.0.2. Failed to upload upgrade patch: b.bin.ret: -7\r\n"},
      {"package gone", false, "[ERR] 10.0.0.2:Upgrading failed. Failed to find upgrade patch::b.bin\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine.reset();
    record.Clear();
    patchDir.Write("b.bin", "BBBB");
    std::atomic<int> uploads{0};
    SFakeBehaviour behaviour;
    if (c.refuse) {
      behaviour.uploadResults["10.0.0.2 b.bin"] = -7;
    } else {
      behaviour.onUpload = [&] {
        if (++uploads == 2) fs::remove(patchDir.Join("b.bin"));
      };
    }
    factory.units = {{"10.0.0.1", {"", "10.0.0.2", behaviour}}};
    Run({"10.0.0.1"});
    EXPECT_EQ(StatusOf("10.0.0.1"), -1);
    EXPECT_EQ(Engine().Log(), "[INFO] 10.0.0.1Upgrade\r\n" + c.logged +
                                  "Upgrade task results are as below:\r\n10.0.0.1Upgrade failed.\r\n");
    const auto all = record.All();
    EXPECT_EQ(std::count(all.begin(), all.end(), "upload 10.0.0.1 b.bin"), 1);
  }
}

TEST_F(PatchRun, StatusLineTexts) {
  factory.units["10.0.0.1"] = {};
  Engine().SetRestart(true);
  Run({"10.0.0.1"}, {"a.bin"});
  EXPECT_EQ(view.Get(&CRecordingView::statusControl), 1050);
  EXPECT_EQ(view.Get(&CRecordingView::logControl), 1049);
  // The full list in order. The pauses and the logout write no status, so the restart text is the
  // last one and stays visible.
  EXPECT_EQ(view.Get(&CRecordingView::statuses),
            (Seq{"Preparing for upgrade...", "Upgrading connected device\u2026 Result will show later.\r\n",
                 "10.0.0.1Uploading upgrade patch:a.bin", "Upgrade patch 10.0.0.1:a.bin uploaded.",
                 "10.0.0.1Upgraded. Waiting for restart...\r\n"}));
}

// The package check comes before the rows are read for logins: the record stays empty, so no
// device was contacted. The status line is only blanked, without the preparing text.
TEST_F(PatchRun, NoPackageCheckedConnectsNothing) {
  factory.units["10.0.0.1"] = {};
  EXPECT_EQ(Run({"10.0.0.1"}, {}), CPatchUpEngine::EStart::NoPackage);
  EXPECT_EQ(view.Get(&CRecordingView::messages), Seq{"Upgrade patch not selected. Please check to select."});
  EXPECT_EQ(view.Get(&CRecordingView::statuses), Seq{""});
  EXPECT_TRUE(record.All().empty());
  EXPECT_FALSE(Engine().IsBusy());
}

// Device objects may end a session when they go, so the last run's end away from the UI thread,
// all at once, as soon as a new start clears the run (even one that ends at its package check).
TEST_F(PatchRun, LastRunsDevicesEndAwayFromTheStartingThread) {
  std::mutex goneLock;  // guards gone
  std::condition_variable goneChanged;
  std::vector<std::thread::id> gone;
  SFakeBehaviour behaviour;
  // The notification is sent while the lock is held, so once the waiting thread has the lock
  // again, the callback is through with the condition variable.
  behaviour.onGone = [&] {
    std::lock_guard hold(goneLock);
    gone.push_back(std::this_thread::get_id());
    goneChanged.notify_all();
  };
  // A dual unit has two device objects, so each run adds two to the list: 2 after the first, 4
  // after both.
  factory.units["10.0.0.1"] = {"", "10.0.0.2", behaviour};
  Run({"10.0.0.1"}, {"a.bin"});
  {
    std::lock_guard hold(goneLock);
    EXPECT_TRUE(gone.empty());  // kept, logged out, in their task until the next start
  }
  // No run follows, yet this start must already let go of the previous run's devices.
  EXPECT_EQ(Run({"10.0.0.1"}, {}), CPatchUpEngine::EStart::NoPackage);
  {
    std::unique_lock hold(goneLock);
    ASSERT_TRUE(goneChanged.wait_for(hold, std::chrono::seconds(20), [&] { return gone.size() == 2; }));
    for (const std::thread::id& id : gone) EXPECT_NE(id, std::this_thread::get_id());
  }
  Run({"10.0.0.1"}, {"a.bin"});
  // Destroying the engine has to end the second run's devices as well. Waiting for all four
  // afterwards also ensures that no callback uses this test's locals after they are gone.
  engine.reset();
  std::unique_lock hold(goneLock);
  ASSERT_TRUE(goneChanged.wait_for(hold, std::chrono::seconds(20), [&] { return gone.size() == 4; }));
  for (const std::thread::id& id : gone) EXPECT_NE(id, std::this_thread::get_id());
}

// COM.ini is the run's: read once, so a change during the run reaches no later task of it, and
// the next run reads it again.
TEST_F(PatchRun, ComIniIsReadOncePerRun) {
  std::vector<std::string> ips;
  SFakeBehaviour removesComIni;
  removesComIni.onUpload = [this] {
    std::error_code ec;
    fs::remove(patchDir.Join("COM.ini"), ec);
  };
  for (int i = 1; i <= 6; ++i) {
    ips.push_back("10.0.3." + std::to_string(i));
    factory.units[ips.back()] = {"", "", i == 1 ? removesComIni : SFakeBehaviour{}};
  }
  Run(ips, {"a.bin"});  // six tasks: the first worker has 10.0.3.1, then 10.0.3.2
  for (const auto& ip : ips) EXPECT_EQ(StatusOf(ip), 1) << ip;
  Run(ips, {"a.bin"});
  // The file is gone by now, so the second run finds no count and every task fails.
  for (const auto& ip : ips) EXPECT_EQ(StatusOf(ip), -1) << ip;
  const std::string log = Engine().Log();
  size_t noCount = 0;
  for (size_t at = log.find(patch_texts::kNoPackageCount); at != std::string::npos;
       at = log.find(patch_texts::kNoPackageCount, at + 1))
    ++noCount;
  // The file is read once, but each of the six tasks still writes its own line about the missing
  // count.
  EXPECT_EQ(noCount, ips.size());
}

// Closing: the last run's device objects end together, away from the closing thread, and the
// close waits for them only until its deadline; a run that still works is not ended.
TEST_F(PatchRun, ClosingEndsTheLastRunsDevicesTogetherByItsDeadline) {
  // One gate holds an upload, to keep the run working; the other holds the device objects while
  // they end, to keep them from finishing.
  CGate uploads;
  CGate ends;
  std::vector<std::string> ips;
  for (int i = 1; i <= 5; ++i) {
    ips.push_back("10.0.4." + std::to_string(i));
    SFakeBehaviour behaviour;
    behaviour.onGone = [&ends] { ends.Pass(); };
    // One held upload is enough to keep the whole run busy, whatever the other four workers do.
    if (i == 1) behaviour.onUpload = [&uploads] { uploads.Pass(); };
    factory.units[ips.back()] = {"", "", behaviour};
  }
  // Computes the deadline anew at each call, 50 ms from that moment.
  const auto soon = [] { return std::chrono::steady_clock::now() + std::chrono::milliseconds(50); };
  ASSERT_EQ(Engine().StartPatchUpgrade({"a.bin"}, patchDir.Path(), [ips] { return Rows(ips); }),
            CPatchUpEngine::EStart::Started);
  ASSERT_TRUE(uploads.WaitFor(1));
  // While the run works the call gives false and leaves all five tasks in place.
  EXPECT_FALSE(Engine().EndDevicesBy(soon()));
  EXPECT_EQ(Engine().Tasks().size(), 5u);
  uploads.Open();
  ASSERT_TRUE(view.WaitIdle());
  // Now the devices do begin to end, but the gate holds them past the deadline, so the answer is
  // false again.
  EXPECT_FALSE(Engine().EndDevicesBy(soon()));
  // The gate is still closed, so five can arrive only if each device ends without waiting for
  // another; one after the other, only the first would get here.
  ASSERT_TRUE(ends.WaitFor(5));  // all five at once
  // The tasks are given up at once, though their devices have not finished ending.
  EXPECT_TRUE(Engine().Tasks().empty());
  ends.Open();
  // A later call waits for the ends already under way. It also makes sure the callbacks have left
  // the gate before the gate is destroyed.
  EXPECT_TRUE(Engine().EndDevicesBy(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
}

TEST_F(PatchRun, AnEngineThatGoesWaitsForItsDevicesOnlyItsBound) {
  CGate ends;
  SFakeBehaviour behaviour;
  behaviour.onGone = [&ends] { ends.Pass(); };
  factory.units["10.0.0.1"] = {"", "", behaviour};
  Run({"10.0.0.1"}, {"a.bin"});
  engine.reset();  // an engine waiting for the device would stay here for good
  ASSERT_TRUE(ends.WaitFor(1));
  ends.Open();
  // The device ends after its engine has gone, so the test must see it leave the gate before the
  // gate itself goes out of scope.
  ASSERT_TRUE(ends.WaitPassed(1));
}

// The run is started directly instead of through Run, which would wait for an end that cannot come
// while the gate is closed.
TEST_F(PatchRun, SecondStartRefusedWhileWorkersWork) {
  CGate gate;
  factory.units["10.0.0.1"] = {"", "", {{}, [&gate] { gate.Pass(); }, {}}};
  ASSERT_EQ(Engine().StartPatchUpgrade({"a.bin"}, patchDir.Path(), [] { return Rows({"10.0.0.1"}); }),
            CPatchUpEngine::EStart::Started);
  // Only with the worker inside its upload is it certain that the second start meets a working
  // run.
  ASSERT_TRUE(gate.WaitFor(1));
  EXPECT_TRUE(Engine().IsBusy());
  EXPECT_EQ(Engine().StartPatchUpgrade({"a.bin"}, patchDir.Path(), [] { return Rows({"10.0.0.1"}); }),
            CPatchUpEngine::EStart::Refused);
  EXPECT_EQ(Engine().Tasks().size(), 1u);  // the running run's tasks are untouched
  gate.Open();
  ASSERT_TRUE(view.WaitIdle());
  // One change to busy and one back: the refused start must not have reported a state of its own.
  EXPECT_EQ(view.Get(&CRecordingView::states), (std::vector<bool>{true, false}));
  EXPECT_EQ(Run({"10.0.0.1"}, {"a.bin"}), CPatchUpEngine::EStart::Started);
  // The counter runs over the engine's whole life, so two finished runs give 2 and the refused
  // start adds nothing.
  EXPECT_EQ(Engine().SummariesWritten(), 2);
}

// Five units give five workers with one task each. Holding them all in the upload and releasing
// them together makes them compete to be the last, which is the one that should write the summary;
// forty rounds give a wrong count many chances to show.
TEST_F(PatchRun, ExactlyOneSummaryWhenWorkersFinishTogether) {
  CGate gate;
  std::vector<std::string> ips;
  for (int i = 1; i <= 5; ++i) {
    ips.push_back("10.0.2." + std::to_string(i));
    factory.units[ips.back()] = {"", "", {{}, [&gate] { gate.Pass(); }, {}}};
  }
  for (int round = 1; round <= 40; ++round) {
    // The gate was left open by the previous round and must be closed before the new workers reach
    // it.
    gate.Close();
    ASSERT_EQ(Engine().StartPatchUpgrade({"a.bin"}, patchDir.Path(), [ips] { return Rows(ips); }),
              CPatchUpEngine::EStart::Started);
    ASSERT_TRUE(gate.WaitFor(5));  // every worker is inside its upload
    gate.Open();
    ASSERT_TRUE(view.WaitIdle());
    Engine().WaitForRun();
    // The same engine serves all the rounds, so its counter equals the round number, whereas the
    // log starts anew with each run and holds one heading.
    ASSERT_EQ(Engine().SummariesWritten(), round);
    const std::string log = Engine().Log();
    size_t headers = 0;
    for (size_t at = log.find(patch_texts::kSummaryHeader); at != std::string::npos;
         at = log.find(patch_texts::kSummaryHeader, at + 1))
      ++headers;
    ASSERT_EQ(headers, 1u);
    // The units are listed in the order of their rows, whichever worker finished first.
    ASSERT_EQ(log.substr(log.find(patch_texts::kSummaryHeader)),
              std::string(patch_texts::kSummaryHeader) +
                  "10.0.2.1Upgraded.\r\n10.0.2.2Upgraded.\r\n10.0.2.3Upgraded.\r\n10.0.2.4Upgraded.\r\n10.0.2.5Upgraded.\r\n");
  }
}

// The test is for ".bin" anywhere in the path, in lower case. So a.bin.bak is listed and A.BIN is
// not, and readme qualifies through its folder p.bin.d. A directory is not listed even if its own
// name matches.
TEST(PatchFolder, ListsFilesWhosePathHoldsBin) {
  CTempFolder dir;
  for (const char* name : {"a.bin", "a.bin.bak", "A.BIN", "notes.txt"}) dir.Write(name, "x");
  fs::create_directories(dir.Join("sub.bin"));
  dir.Write("p.bin.d/readme", "x");
  struct Case {
    std::string folder;
    Seq names;
    std::string patchDir;
  };
  // A closing slash is dropped from the folder handed back. If nothing is found, as in sub.bin,
  // the result is an empty list and the caller's folder stays as it was.
  const Case cases[] = {
      {dir.Path(), {"a.bin", "a.bin.bak"}, dir.Path()},
      {dir.Path() + "/", {"a.bin", "a.bin.bak"}, dir.Path()},
      {dir.Join("p.bin.d"), {"readme"}, dir.Join("p.bin.d")},
      {dir.Join("sub.bin"), {}, "unchanged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    std::string patchDir = "unchanged";
    const auto names = ListPatchFiles(c.folder, patchDir);
    ASSERT_TRUE(names);
    EXPECT_EQ(*names, c.names);
    EXPECT_EQ(patchDir, c.patchDir);
  }
  std::string patchDir = "unchanged";
  // An empty folder name gives no list at all, unlike an empty folder, and also leaves the
  // caller's value alone.
  EXPECT_FALSE(ListPatchFiles("", patchDir));
  EXPECT_EQ(patchDir, "unchanged");
}

}  // namespace
