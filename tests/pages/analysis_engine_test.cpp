// The analysis and summary runs against a fake analyser and unpacker and a test clock.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/temp_folder.h"
#include "pages/analysis_fakes.h"
#include "pages/analysis_paths.h"
#include "pages/file_analysis_engine.h"

namespace {

namespace fs = std::filesystem;
using tessaly::EProcessOutcome;
using tessaly::Millis;

constexpr std::time_t kRunTime = 1457187781;  // names the result folder
constexpr const char* t_kPleaseWait = "请稍后... 正在尝试检测并读取分析结果，结果将显示在下方\r\n";

// Joins a real engine to a fake runner, a recording view and a test clock, so the long pauses take
// no real time and the calls, texts and pauses can be read back. The members are declared so that
// the clock outlives the runner, and both outlive the engine that refers to them.
class AnalysisEngineTest : public ::testing::Test {
 protected:
  AnalysisEngineTest() : m_runner(m_clock) {
    SFileAnalysisSetup setup;
    setup.analyserPath = "/opt/analyser";
    setup.unpackerPath = "/prog/bin/ostrell";
    // A fixed time lets ResultFolder name the folder before the run has made it.
    setup.now = [] { return kRunTime; };
    m_engine = std::make_unique<CFileAnalysisEngine>(m_view, m_runner, m_clock, setup);
  }
  // Gives paths only: no archive is written, since the fakes never read one.
  std::vector<std::string> Archives(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(m_tmp.Join("maintain_10.0.0." + std::to_string(i) + ".log.tar.gz"));
    return out;
  }
  std::string ResultFolder() const { return m_tmp.Join(ResultFolderName(kRunTime)); }
  std::string Table() const { return CTempFolder::Read(ResultFolder() + "/Dirode_Result.csv"); }
  // Must come before results are read: the run goes on after StartAnalyse or StartSummary has
  // returned.
  void Finish() {
    m_engine->WaitForRun();
    EXPECT_FALSE(m_engine->IsBusy());
  }
  std::vector<std::string> StatusOf(int id) const {
    std::vector<std::string> out;
    // The colon belongs to the prefix, so asking for 101 would not pick up the events of 1010.
    const std::string head = std::to_string(id) + ":";
    for (const std::string& e : m_view.Events()) {
      if (e.rfind(head, 0) == 0) out.push_back(e.substr(head.size()));
    }
    return out;
  }

  CTempFolder m_tmp;
  tessaly::CTestClock m_clock;
  CFakeRunner m_runner;
  CRecordingAnalysisView m_view;
  std::unique_ptr<CFileAnalysisEngine> m_engine;
};

TEST_F(AnalysisEngineTest, LaunchesAreFollowedBy65sWhenTheCountIsAMultipleOfFiveElse5s) {
  for (int n : {4, 5}) {
    SCOPED_TRACE(n);
    m_clock.Advance(Millis(1000000));
    const std::vector<std::string> paths = Archives(n);
    ASSERT_TRUE(m_engine->StartAnalyse(paths));
    Finish();
    std::vector<CFakeRunner::SCall> launches = m_runner.Calls();
    // The runner keeps the calls of both rounds. In the second it holds 4 + 5 = 9, and dropping
    // the first 4 leaves this round's.
    launches.erase(launches.begin(), launches.end() - n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(launches[i].program, "/opt/analyser");
      EXPECT_EQ(launches[i].args, std::vector<std::string>{paths[i]});  // one argument, never a command line
      if (i > 0) {
        // The gap depends on the size of the whole run: with 5 archives it is 65000 ms between
        // launches, with 4 it is 5000.
        EXPECT_EQ((launches[i].at - launches[i - 1].at).count(), n == 5 ? 65000 : 5000);
      }
    }
  }
}

TEST_F(AnalysisEngineTest, MoreThanAHundredArchivesAreAllAnalysed) {
  const std::vector<std::string> paths = Archives(101);
  ASSERT_TRUE(m_engine->StartAnalyse(paths));
  Finish();
  EXPECT_EQ(m_runner.Calls().size(), 101u);
  const std::string result = m_engine->Result();
  EXPECT_NE(result.find("maintain_10.0.0.101.log.txt分析失败\r\n"), std::string::npos);
}

TEST_F(AnalysisEngineTest, ReportsAreJudgedByTheirLines) {
  const std::vector<std::string> paths = Archives(5);
  const struct {
    const char* report;  // null: the analyser leaves none and is still at work
    const char* verdict;
  } cases[] = {
      {"问题：风扇\n问题：电源\n", "分析完成：存储正常\r\n"},
      {"", "分析完成：存储正常\r\n"},
      {"总结：损坏\n问题：x\n", "分析完成：存储不正常,具体查看分析报告\r\n"},
      {"\xCE\xCA\xCC\xE2\xA3\xBA GBK\n", "分析完成：存储正常\r\n"},  // "问题：" in the file code page
      {nullptr, "分析失败\r\n"},
  };
  m_runner.onLaunch = [&](const std::string&, const std::vector<std::string>& args) {
    for (size_t i = 0; i < paths.size(); ++i) {
      if (args[0] == paths[i] && cases[i].report) {
        fs::create_directories(FolderOf(ReportPathOf(paths[i])));
        std::ofstream(ReportPathOf(paths[i]), std::ios::binary) << cases[i].report;
      }
    }
  };
  m_runner.launchedEnd = [&](const std::vector<std::string>& args) -> std::optional<tessaly::SProcessResult> {
    if (args[0] == paths[4]) return std::nullopt;
    return tessaly::SProcessResult{EProcessOutcome::Exited, 0, ""};
  };
  ASSERT_TRUE(m_engine->StartAnalyse(paths));
  Finish();
  std::string expected = "请稍后... 正在尝试检测并读取分析结果，结果将显示在下方\r\n";
  for (size_t i = 0; i < paths.size(); ++i) expected += ReportNameOf(FileNameOf(paths[i])) + cases[i].verdict;
  EXPECT_EQ(m_engine->Result(), expected);
  EXPECT_EQ(m_view.ResultText(), expected);
  EXPECT_EQ(StatusOf(1010).front(), "解压并分析 maintain_10.0.0.1.log.tar.gz");
  EXPECT_EQ(StatusOf(1010).back(), "分析完成");
  EXPECT_EQ(m_view.Events().front(), "busy");
  EXPECT_EQ(m_view.Events().back(), "idle");
  // The analyser still at work was looked at once and then every second, 60 more times.
  const std::vector<Millis> pauses = m_clock.Pauses();
  long long total = 0;
  for (Millis p : pauses) total += p.count();
  EXPECT_EQ(total, 5 * 65000 + 20000 + 60 * 1000);
}

// A report an earlier run left at the path is no verdict of this launch's analyser; one that
// the analyser writes again is, and a long line counts by its start only.
TEST_F(AnalysisEngineTest, OnlyAReportWrittenSinceTheLaunchIsJudged) {
  const std::vector<std::string> paths = Archives(2);
  for (const std::string& path : paths) {
    fs::create_directories(FolderOf(ReportPathOf(path)));
    std::ofstream(ReportPathOf(path), std::ios::binary) << "问题：earlier\n";
    fs::last_write_time(ReportPathOf(path), fs::file_time_type::clock::now() - std::chrono::hours(24));
  }
  m_runner.onLaunch = [&](const std::string&, const std::vector<std::string>& args) {
    if (args[0] == paths[1])
      std::ofstream(ReportPathOf(paths[1]), std::ios::binary) << "问题：" << std::string(3000, 'x') << "\n问题：y\n";
  };
  ASSERT_TRUE(m_engine->StartAnalyse(paths));
  Finish();
  EXPECT_EQ(m_engine->Result(), std::string(t_kPleaseWait) + "maintain_10.0.0.1.log.txt分析失败\r\n" +
                                    "maintain_10.0.0.2.log.txt分析完成：存储正常\r\n");
  EXPECT_EQ(CTempFolder::Read(ReportPathOf(paths[0])), "问题：earlier\n");  // left as it was
}

TEST_F(AnalysisEngineTest, AnAnalyserThatCannotStartEndsTheRunAtOnceAndSaysWhich) {
  m_runner.launches = false;
  ASSERT_TRUE(m_engine->StartAnalyse(Archives(3)));
  Finish();
  // The first failed launch ends the run, so the other two archives are not tried and no pause is
  // taken.
  EXPECT_EQ(m_runner.Calls().size(), 1u);
  EXPECT_TRUE(m_clock.Pauses().empty());
  EXPECT_EQ(StatusOf(1010).back(), "分析工具无法启动：/opt/analyser");
  EXPECT_EQ(m_engine->Result(), "");
  EXPECT_EQ(m_view.Events().back(), "idle");
}

TEST_F(AnalysisEngineTest, SummaryUnpacksEachArchiveIntoItsFolderAndWritesOneTable) {
  const std::vector<std::string> paths = Archives(2);
  m_runner.onRun = [](const tessaly::SProcessRequest& r) {
    fs::create_directories(r.args.back() + "/manipulate.log");
    std::ofstream(r.args.back() + "/manipulate.log/sys_id") << "SN-" << FileNameOf(r.args.back()) << "\n";
    return tessaly::SProcessResult{EProcessOutcome::Exited, 0, ""};
  };
  const fs::path cwd = fs::current_path();
  ASSERT_TRUE(m_engine->StartSummary(paths));
  Finish();
  EXPECT_EQ(fs::current_path(), cwd);  // nothing changes the process's folder
  const std::vector<CFakeRunner::SCall> calls = m_runner.Calls();
  ASSERT_EQ(calls.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(calls[i].program, "/prog/bin/ostrell");
    EXPECT_EQ(calls[i].args, (std::vector<std::string>{"--max-entry", "134217728", "--max-total", "536870912",
                                                        "--max-entries", "100000", paths[i], DeviceFolderOf(paths[i])}));
    EXPECT_EQ(calls[i].timeout, std::chrono::milliseconds(120000));
  }
  const std::string table = Table();
  EXPECT_NE(table.find("SN-maintain_10.0.0.1.log,"), std::string::npos);
  EXPECT_NE(table.find("SN-maintain_10.0.0.2.log,"), std::string::npos);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
  EXPECT_EQ(m_view.ResultText(), "maintain_10.0.0.1.log.tar.gz信息摘录完成\r\nmaintain_10.0.0.2.log.tar.gz信息摘录完成\r\n");
  EXPECT_EQ(StatusOf(1014),
            (std::vector<std::string>{"maintain_10.0.0.1.log.tar.gz正在处理", "maintain_10.0.0.1.log.tar.gz解压完成",
                                      "处理完成： maintain_10.0.0.1.log.tar.gz", "maintain_10.0.0.2.log.tar.gz正在处理",
                                      "maintain_10.0.0.2.log.tar.gz解压完成", "处理完成： maintain_10.0.0.2.log.tar.gz",
                                      "信息收集全部完成，请到日志所在文件夹中查看结果。"}));
}

// Each archive keeps its line in the results, a failure with its reason, and the end says how
// many archives could not be summarised.
TEST_F(AnalysisEngineTest, AnUnpackerThatHangsOrFailsCostsItsArchiveOnly) {
  const struct {
    tessaly::SProcessResult result;
    const char* status;
    const char* line;
  } cases[] = {
      {{EProcessOutcome::TimedOut, -1, ""}, "解压超时", "解压超时"},
      {{EProcessOutcome::Exited, 2, "ostrell: refused name \"../x\"\n"}, "解压失败",
       "解压失败：ostrell: refused name \"../x\""},
      {{EProcessOutcome::Exited, 2, "ostrell: damaged archive:\r\n\tincorrect data check\n\n"}, "解压失败",
       "解压失败：ostrell: damaged archive: incorrect data check"},
      {{EProcessOutcome::Exited, 1, ""}, "解压失败", "解压失败：退出码1"},
      {{EProcessOutcome::Signalled, -1, ""}, "解压失败", "解压失败：异常终止"},
      {{EProcessOutcome::StartFailed, -1, ""}, "解压失败", "解压失败：解压工具无法启动：/prog/bin/ostrell"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::error_code ec;
    fs::remove_all(ResultFolder(), ec);
    const std::vector<std::string> paths = Archives(2);
    m_runner.onRun = [&](const tessaly::SProcessRequest& r) {
      fs::create_directories(r.args.back() + "/manipulate.log");
      return r.args[r.args.size() - 2] == paths[0] ? c.result : tessaly::SProcessResult{EProcessOutcome::Exited, 0, ""};
    };
    ASSERT_TRUE(m_engine->StartSummary(paths));
    Finish();
    const std::vector<std::string> status = StatusOf(1014);
    EXPECT_NE(std::find(status.begin(), status.end(), "maintain_10.0.0.1.log.tar.gz" + std::string(c.status)),
              status.end());
    const std::string table = Table();
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 2);  // the second archive's header and line
    EXPECT_EQ(m_view.ResultText(), "maintain_10.0.0.1.log.tar.gz" + std::string(c.line) +
                                       "\r\nmaintain_10.0.0.2.log.tar.gz信息摘录完成\r\n");
    EXPECT_EQ(status.back(), "信息收集结束，1个日志未能摘录");
  }
  // Only a run that summarised every archive says it is all done.
  const std::vector<std::string> paths = Archives(3);
  m_runner.onRun = [&](const tessaly::SProcessRequest& r) {
    fs::create_directories(r.args.back() + "/manipulate.log");
    return tessaly::SProcessResult{EProcessOutcome::Exited, r.args[r.args.size() - 2] == paths[1] ? 0 : 2, ""};
  };
  ASSERT_TRUE(m_engine->StartSummary(paths));
  Finish();
  EXPECT_EQ(StatusOf(1014).back(), "信息收集结束，2个日志未能摘录");
  EXPECT_EQ(m_view.ResultText(), "maintain_10.0.0.1.log.tar.gz解压失败：退出码2\r\n"
                                 "maintain_10.0.0.2.log.tar.gz信息摘录完成\r\n"
                                 "maintain_10.0.0.3.log.tar.gz解压失败：退出码2\r\n");
}

TEST_F(AnalysisEngineTest, AnArchiveWhoseTreeBlocksItsTextFileFailsAloneAndTheRunGoesOn) {
  const std::vector<std::string> paths = Archives(2);
  m_runner.onRun = [&paths](const tessaly::SProcessRequest& r) {
    fs::create_directories(r.args.back() + "/manipulate.log");
    // The first archive holds a folder named like its device's text file.
    if (r.args[r.args.size() - 2] == paths[0])
      fs::create_directories(r.args.back() + "/maintain_10.0.0.1.log.summary.txt");
    return tessaly::SProcessResult{EProcessOutcome::Exited, 0, ""};
  };
  ASSERT_TRUE(m_engine->StartSummary(paths));
  Finish();
  const std::vector<std::string> status = StatusOf(1014);
  EXPECT_NE(std::find(status.begin(), status.end(),
                      "maintain_10.0.0.1.log.tar.gz设备信息文件无法创建：maintain_10.0.0.1.log.summary.txt"),
            status.end());
  EXPECT_NE(std::find(status.begin(), status.end(), "处理完成： maintain_10.0.0.2.log.tar.gz"), status.end());
  EXPECT_EQ(status.back(), "信息收集结束，1个日志未能摘录");
  EXPECT_EQ(m_view.ResultText(),
            "maintain_10.0.0.1.log.tar.gz设备信息文件无法创建：maintain_10.0.0.1.log.summary.txt\r\n"
            "maintain_10.0.0.2.log.tar.gz信息摘录完成\r\n");
  EXPECT_EQ(m_runner.Calls().size(), 2u);
}

// The unpacker replaces the folder it is given whole, so the run gives it no folder but the
// archive's own: named from the archive's file name, beside it, never the log folder, the one
// above it or a folder whose name happens to hold ".tar.gz".
TEST_F(AnalysisEngineTest, OnlyTheArchivesOwnFolderIsEverGivenToTheUnpacker) {
  const std::string logs = m_tmp.Path();
  const std::vector<std::string> keep = {
      m_tmp.Write("maintain_10.0.0.1.log/manipulate.log/sys_id", "SN1\n"),
      m_tmp.Write("20160101_000000_Dirode_Result/Dirode_Result.csv", "table\n"),
      m_tmp.Write("x/own.txt", "the engineer's\n"),
      m_tmp.Write("y.tar.gz/notes.txt", "kept\n"),
      m_tmp.Write("inner/readme", "kept\n"),
  };
  const struct {
    const char* archive;
    const char* folder;  // empty: refused, never unpacked
  } cases[] = {
      {".tar.gz", ""},
      {"..tar.gz", ""},
      {"...tar.gz", ""},
      {".tar.gz.tar", ""},
      {"x.tar.gz", "x"},
      {"y.tar.gz/dev.tar.gz", "y.tar.gz/dev"},
      {"z.tar.gz.tar.gz", "z.tar.gz"},
      {"maintain_10.0.0.1.log.tar.gz", "maintain_10.0.0.1.log"},
  };
  std::vector<std::string> paths;
  std::vector<std::string> asked;
  for (const auto& c : cases) {
    paths.push_back(logs + "/" + c.archive);
    if (*c.folder) asked.push_back(logs + "/" + c.folder);
  }
  m_runner.onRun = [](const tessaly::SProcessRequest& r) {
    std::error_code ec;
    fs::remove_all(r.args.back(), ec);  // as the unpacker replaces a folder it made
    fs::create_directories(r.args.back() + "/manipulate.log", ec);
    return tessaly::SProcessResult{EProcessOutcome::Exited, 0, ""};
  };
  ASSERT_TRUE(m_engine->StartSummary(paths));
  Finish();
  std::vector<std::string> targets;
  for (const CFakeRunner::SCall& call : m_runner.Calls()) targets.push_back(call.args.back());
  EXPECT_EQ(targets, asked);
  for (const std::string& file : {keep[1], keep[3], keep[4]}) EXPECT_TRUE(fs::exists(file)) << file;
  std::string expected;
  for (const auto& c : cases) {
    const std::string name = FileNameOf(c.archive);
    expected += name + (*c.folder ? "信息摘录完成\r\n" : "文件名中没有设备名，不予处理\r\n");
  }
  EXPECT_EQ(m_view.ResultText(), expected);
  EXPECT_EQ(StatusOf(1014).back(), "信息收集结束，4个日志未能摘录");

  // The analysis run launches no analyser for them either: its report would have no folder.
  ASSERT_TRUE(m_engine->StartAnalyse({paths[0], paths[4]}));
  Finish();
  EXPECT_EQ(m_runner.Calls().back().args, std::vector<std::string>{paths[4]});
  EXPECT_EQ(m_engine->Result(), std::string(t_kPleaseWait) + ".tar.gz文件名中没有设备名，不予处理\r\n" +
                                    "x.txt分析失败\r\n");
}

// What a stopped unpack left beside the device folder goes before the archive is unpacked again;
// nothing else named like it does.
TEST_F(AnalysisEngineTest, LeftoverPartialFoldersOfTheArchiveGoBeforeItsUnpack) {
  const std::string device = m_tmp.Join("maintain_10.0.0.1.log");
  const std::vector<std::string> gone = {device + ".part-yGp9EH", device + ".part-000000"};
  for (const std::string& f : gone) m_tmp.Write(FileNameOf(f) + "/manipulate.log/top", "half\n");
  const std::vector<std::string> kept = {
      m_tmp.Write("maintain_10.0.0.1.log.part-yGp9E/f", ""),      // five characters
      m_tmp.Write("maintain_10.0.0.1.log.part-yGp9EHx/f", ""),    // seven
      m_tmp.Write("maintain_10.0.0.1.log.part-yGp.EH/f", ""),     // not a letter or digit
      m_tmp.Write("maintain_10.0.0.1.log.part-fileAB", ""),       // a file
      m_tmp.Write("maintain_10.0.0.1.log.partyGp9EH/f", ""),
      m_tmp.Write("xmaintain_10.0.0.1.log.part-yGp9EH/f", ""),
      m_tmp.Write("maintain_10.0.0.2.log.part-yGp9EH/f", ""),     // another archive's, not in this run
      m_tmp.Write("elsewhere/f", ""),
  };
  fs::create_directory_symlink(m_tmp.Join("elsewhere"), device + ".part-LINK00");
  bool leftoverAtUnpack = true;
  m_runner.onRun = [&](const tessaly::SProcessRequest& r) {
    leftoverAtUnpack = fs::exists(gone[0]) || fs::exists(gone[1]);
    fs::create_directories(r.args.back() + "/manipulate.log");
    return tessaly::SProcessResult{EProcessOutcome::Exited, 0, ""};
  };
  ASSERT_TRUE(m_engine->StartSummary({m_tmp.Join("maintain_10.0.0.1.log.tar.gz")}));
  Finish();
  EXPECT_FALSE(leftoverAtUnpack);
  for (const std::string& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(fs::is_symlink(device + ".part-LINK00"));
}

TEST_F(AnalysisEngineTest, ATableThatCannotBeOpenedEndsTheRunWithItsButtonBack) {
  fs::create_directories(ResultFolder() + "/Dirode_Result.csv");  // a folder where the table belongs
  ASSERT_TRUE(m_engine->StartSummary(Archives(3)));
  Finish();
  // The table is opened after the first archive is unpacked, so one unpacker run is seen and the
  // other two archives are left alone.
  EXPECT_EQ(m_runner.Calls().size(), 1u);
  EXPECT_EQ(StatusOf(1014).back(), "原有结果文件正在被占用");
  EXPECT_EQ(m_view.Events().back(), "idle");
}

TEST_F(AnalysisEngineTest, NoRunStartsWhileTheLastOneWorks) {
  CGate gate;
  m_runner.runGate = &gate;
  ASSERT_TRUE(m_engine->StartSummary(Archives(1)));
  // Waits until the unpacker call has reached the gate; from here the run stays busy until the
  // gate opens.
  ASSERT_TRUE(gate.WaitFor(1));
  EXPECT_TRUE(m_engine->IsBusy());
  EXPECT_FALSE(m_engine->StartAnalyse(Archives(2)));
  EXPECT_FALSE(m_engine->StartSummary(Archives(2)));
  EXPECT_EQ(m_engine->SelectedLogs().size(), 1u);  // the run's list is its own
  // Must precede Finish, which would otherwise wait for a run that is still held.
  gate.Open();
  Finish();
  EXPECT_TRUE(m_engine->StartAnalyse(Archives(2)));
  EXPECT_TRUE(m_engine->EndBy(std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  EXPECT_FALSE(m_engine->IsBusy());
}

}  // namespace

namespace {

TEST(AnalysisPaths, NamesComeFromTheArchivesOwnFileNameAndWholeAddresses) {
  const struct {
    const char* archive;
    const char* report;
    const char* folder;
  } cases[] = {
      {"/l/maintain_10.0.0.1.log.tar.gz", "/l/maintain_10.0.0.1.log/maintain_10.0.0.1.log.txt", "/l/maintain_10.0.0.1.log"},
      {"/l/maintain_10.0.0.15.log.tar.gz", "/l/maintain_10.0.0.15.log/maintain_10.0.0.15.log.txt",
       "/l/maintain_10.0.0.15.log"},
      {"/l/x.tar.gz.tar", "/l/x/x.txt", "/l/x"},
      {"/a.tar.gz/maintain_1.log.tar.gz", "/a.tar.gz/maintain_1.log/maintain_1.log.txt", "/a.tar.gz/maintain_1.log"},
      {"/l/x.tar.gz.tar.gz", "/l/x.tar.gz/x.txt.gz", "/l/x.tar.gz"},
      {"/l/x.tar.gz.bak", "/l/x/x.txt.bak", "/l/x"},
      {"x.tar.gz", "x/x.txt", "x"},
      // No folder of the archive's own: the log folder, the one above it, the archive itself.
      {"/l/.tar.gz", "", ""},
      {"/l/.tar.gz.tar", "", ""},
      {"/l/..tar.gz", "", ""},
      {"/l/...tar.gz", "", ""},
      {"/l/xtar.gz", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportPathOf(c.archive), c.report) << c.archive;
    EXPECT_EQ(DeviceFolderOf(c.archive), c.folder) << c.archive;
  }
  const struct {
    const char* entry;
    bool partial;
  } partials[] = {
      {"dev.part-yGp9EH", true},  {"dev.part-000000", true},  {"dev.part-yGp9E", false}, {"dev.part-yGp9EHx", false},
      {"dev.part-yGp-EH", false}, {"dev.part-yGp9É", false}, {"dev.partyGp9EH", false}, {"xdev.part-yGp9EH", false},
      {"dev", false},             {"dev.part-", false},
  };
  for (const auto& p : partials) EXPECT_EQ(IsPartialUnpackOf("/l/dev", p.entry), p.partial) << p.entry;
  EXPECT_EQ(ResultFolderName(kRunTime).size(), std::string("20160305_142301_Dirode_Result").size());

  const std::vector<std::string> listed = {"maintain_10.0.0.15.log.tar.gz", "/d/maintain_10.0.0.2.log.tar.gz"};
  EXPECT_TRUE(TakesDroppedPath(listed, "/l", "/l/maintain_10.0.0.1.log.tar.gz"));
  EXPECT_FALSE(TakesDroppedPath(listed, "/l", "/L/MAINTAIN_10.0.0.15.log.tar.gz"));
  EXPECT_FALSE(TakesDroppedPath(listed, "/l", "/D/maintain_10.0.0.2.log.tar.gz"));
  EXPECT_FALSE(TakesDroppedPath(listed, "/l", "/l/notes.txt"));
  EXPECT_EQ(FullPathOf("a.tar.gz", "/l"), "/l/a.tar.gz");
  EXPECT_EQ(FullPathOf("/d/a.tar.gz", "/l"), "/d/a.tar.gz");
}

}  // namespace

namespace {

// An engine over real processes through the real runner; its waits pass at once, or in real
// time at the scale given.
struct SRealRun {
  explicit SRealRun(SFileAnalysisSetup setup, double realScale = 0)
      : realClock(realScale > 0 ? realScale : 1),
        engine(view, runner, realScale > 0 ? static_cast<tessaly::IClock&>(realClock) : clock, std::move(setup)) {}
  tessaly::CTestClock clock;
  tessaly::CRealClock realClock;
  tessaly::CPosixProcessRunner runner;
  CRecordingAnalysisView view;
  CFileAnalysisEngine engine;
};

// An executable script in tmp's bin/.
std::string Script(const CTempFolder& tmp, const std::string& name, const std::string& body) {
  const std::string path = tmp.Write("bin/" + name, "#!/bin/sh\n" + body + "\n");
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// Real processes through the real runner: an unpacker that hangs is killed after its time, one
// that fails is not summarised, an analyser that leaves no report fails its archive.
TEST(AnalysisPrograms, HangingAndFailingProgramsCostOnlyTheirArchive) {
  CTempFolder tmp;
  const std::string hangs = Script(tmp, "hangs", "sleep 30");
  const std::string fails = Script(tmp, "fails", "echo refused >&2; exit 3");
  const std::string analyser = Script(tmp, "analyser", "exit 1");
  const std::vector<std::string> paths = {tmp.Join("maintain_10.0.0.1.log.tar.gz")};

  for (const auto& [program, status] : {std::pair{hangs, "maintain_10.0.0.1.log.tar.gz解压超时"},
                                        std::pair{fails, "maintain_10.0.0.1.log.tar.gz解压失败"}}) {
    SFileAnalysisSetup setup;
    setup.unpackerPath = program;
    setup.analyserPath = analyser;
    setup.unpackTimeout = std::chrono::milliseconds(300);
    SRealRun run(setup);
    CFileAnalysisEngine& engine = run.engine;
    const CRecordingAnalysisView& view = run.view;
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine.StartSummary(paths));
    engine.WaitForRun();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
    const std::vector<std::string> events = view.Events();
    EXPECT_NE(std::find(events.begin(), events.end(), "1014:" + std::string(status)), events.end());
    EXPECT_EQ(events.back(), "idle");

    ASSERT_TRUE(engine.StartAnalyse(paths));
    engine.WaitForRun();
    EXPECT_NE(engine.Result().find("maintain_10.0.0.1.log.txt分析失败\r\n"), std::string::npos);
  }
}

// The process ids a script wrote to a file, once it has.
std::vector<pid_t> PidsIn(const std::string& path, size_t count = 2) {
  std::vector<pid_t> pids;
  for (int tries = 0; tries < 500 && pids.size() < count; ++tries) {
    pids.clear();
    std::ifstream in(path);
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    if (pids.size() < count) ::usleep(10000);
  }
  return pids;
}

// Gone, or a zombie that whoever adopted it has yet to reap.
bool Ended(pid_t pid, int tries = 300) {
  for (; tries > 0; --tries) {
    if (::kill(pid, 0) != 0 && errno == ESRCH) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z') return true;
    ::usleep(10000);
  }
  return false;
}

// Closing while an unpacker or an analyser hangs: both, and what they started, are ended and
// reaped within the exit wait, long before their own time would pass.
TEST(AnalysisPrograms, ClosingEndsTheHelpersTheRunsStarted) {
  CTempFolder tmp;
  const std::string body = "sleep 300 & echo $$ $! > \"$0.pids\"; wait\n";
  const std::string hangs = tmp.Write("bin/hangs", "#!/bin/sh\n" + body);
  fs::permissions(hangs, fs::perms::owner_all);
  const std::vector<std::string> paths = {tmp.Join("maintain_10.0.0.1.log.tar.gz")};
  for (bool summary : {true, false}) {
    SCOPED_TRACE(summary ? "unpacker" : "analyser");
    fs::remove(hangs + ".pids");
    SFileAnalysisSetup setup;
    setup.unpackerPath = hangs;
    setup.analyserPath = hangs;
    SRealRun run(setup, 1);  // the analysis run is still in its waits when the window closes
    CFileAnalysisEngine& engine = run.engine;
    ASSERT_TRUE(summary ? engine.StartSummary(paths) : engine.StartAnalyse(paths));
    const std::vector<pid_t> pids = PidsIn(hangs + ".pids");
    ASSERT_EQ(pids.size(), 2u);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(engine.EndBy(t0 + std::chrono::seconds(5)));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    for (pid_t pid : pids) EXPECT_TRUE(Ended(pid)) << pid;
  }
}

// An analyser's report counts only when that analyser, of this run, ended well; one still at work
// when the waits end is ended with its run, so it writes nothing into the next run's reports.
TEST(AnalysisPrograms, AReportCountsOnlyFromThisRunsAnalyserEndedWell) {
  CTempFolder tmp;
  const std::string analyser = Script(tmp, "analyser", R"(d="${1%.tar.gz}"; r="$d/$(basename "$d").txt"
mkdir -p "$d"
case "$1" in
*empties*) : > "$r"; exit 1;;
*slowgood*) sleep 0.5; printf 'summary: fan\n' > "$r"; exit 0;;
*writer*) [ -e "$d.again" ] && exit 1; echo $$ > "$d.pid"; sleep 2.3; : > "$r"; exit 0;;
esac
exit 1)");
  const std::string empties = tmp.Join("maintain_empties.log.tar.gz");
  const std::string slowGood = tmp.Join("maintain_slowgood.log.tar.gz");
  const std::string writer = tmp.Join("maintain_writer.log.tar.gz");
  tmp.Write("maintain_empties.log/maintain_empties.log.txt", "summary: disk\n");
  SFileAnalysisSetup setup;
  setup.analyserPath = analyser;
  setup.endGrace = std::chrono::milliseconds(300);
  SRealRun run(setup, 0.02);  // 5 s waits take 100 ms
  CFileAnalysisEngine& engine = run.engine;

  ASSERT_TRUE(engine.StartAnalyse({empties, slowGood, writer}));
  engine.WaitForRun();
  EXPECT_EQ(engine.Result(), std::string(t_kPleaseWait) + "maintain_empties.log.txt分析失败\r\n" +
                                 "maintain_slowgood.log.txt分析完成：存储不正常,具体查看分析报告\r\n" +
                                 "maintain_writer.log.txt分析失败\r\n");
  const std::vector<pid_t> writers = PidsIn(tmp.Join("maintain_writer.log.pid"), 1);
  ASSERT_EQ(writers.size(), 1u);
  EXPECT_TRUE(Ended(writers[0], 20));  // by the run's end, not by its own

  tmp.Write("maintain_writer.log.again", "");
  ASSERT_TRUE(engine.StartAnalyse({writer}));
  engine.WaitForRun();
  EXPECT_EQ(engine.Result(), std::string(t_kPleaseWait) + "maintain_writer.log.txt分析失败\r\n");
  EXPECT_FALSE(fs::exists(ReportPathOf(writer)));
}

// An unpacker stopped by the window's close or by its time-out is asked to end first, and so
// removes its partial folder.
TEST(AnalysisPrograms, AStoppedUnpackLeavesNoPartialFolder) {
  CTempFolder tmp;
  const std::string unpacker = Script(tmp, "unpacker", R"(for a; do t="$a"; done
part=$(mktemp -d "$t.part-XXXXXX") || exit 1
trap 'rm -rf "$part"; exit 143' TERM
: > "$part/half"
echo $$ > "$t.pid"
while :; do sleep 0.05; done)");
  const std::string archive = tmp.Join("maintain_10.0.0.2.log.tar.gz");
  for (const bool closing : {true, false}) {
    SCOPED_TRACE(closing ? "close" : "time-out");
    fs::remove(tmp.Join("maintain_10.0.0.2.log.pid"));
    SFileAnalysisSetup setup;
    setup.unpackerPath = unpacker;
    setup.unpackTimeout = closing ? std::chrono::milliseconds(60000) : std::chrono::milliseconds(1000);
    SRealRun run(setup);
    ASSERT_TRUE(run.engine.StartSummary({archive}));
    if (closing) {
      ASSERT_EQ(PidsIn(tmp.Join("maintain_10.0.0.2.log.pid"), 1).size(), 1u);
      EXPECT_TRUE(run.engine.EndBy(std::chrono::steady_clock::now() + std::chrono::seconds(10)));
    }
    run.engine.WaitForRun();
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.Path())) {
      if (e.path().filename().string().find(".part-") != std::string::npos) left.push_back(e.path().string());
    }
    EXPECT_TRUE(left.empty()) << left.front();
  }
}

}  // namespace
