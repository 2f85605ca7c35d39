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

class AnalysisEngineTest : public ::testing::Test {
 protected:
  AnalysisEngineTest() : m_runner(m_clock) {
    SFileAnalysisSetup setup;
    setup.analyserPath = "/opt/analyser";
    setup.unpackerPath = "/prog/bin/ostrell";
    setup.now = [] { return kRunTime; };
    m_engine = std::make_unique<CFileAnalysisEngine>(m_view, m_runner, m_clock, setup);
  }
  std::vector<std::string> Archives(int n) {
    std::vector<std::string> out;
    for (int i = 1; i <= n; ++i) out.push_back(m_tmp.Join("maintain_10.0.0." + std::to_string(i) + ".log.tar.gz"));
    return out;
  }
  std::string ResultFolder() const { return m_tmp.Join(ResultFolderName(kRunTime)); }
  std::string Table() const { return CTempFolder::Read(ResultFolder() + "/Dirode_Result.csv"); }
  void Finish() {
    m_engine->WaitForRun();
    EXPECT_FALSE(m_engine->IsBusy());
  }
  std::vector<std::string> StatusOf(int id) const {
    std::vector<std::string> out;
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
    launches.erase(launches.begin(), launches.end() - n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(launches[i].program, "/opt/analyser");
      EXPECT_EQ(launches[i].args, std::vector<std::string>{paths[i]});  // one argument, never a command line
      if (i > 0) {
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
    const char* report;  // null: the analyser leaves none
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
  // The missing report was looked for once and then every second, 60 more times.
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
                                                        paths[i], DeviceFolderOf(paths[i])}));
    EXPECT_EQ(calls[i].timeout, std::chrono::milliseconds(120000));
  }
  const std::string table = Table();
  EXPECT_NE(table.find("SN-maintain_10.0.0.1.log,"), std::string::npos);
  EXPECT_NE(table.find("SN-maintain_10.0.0.2.log,"), std::string::npos);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
  EXPECT_EQ(m_view.ResultText(), "maintain_10.0.0.2.log.tar.gz信息摘录完成");
  EXPECT_EQ(StatusOf(1014),
            (std::vector<std::string>{"maintain_10.0.0.1.log.tar.gz正在处理", "maintain_10.0.0.1.log.tar.gz解压完成",
                                      "处理完成： maintain_10.0.0.1.log.tar.gz", "maintain_10.0.0.2.log.tar.gz正在处理",
                                      "maintain_10.0.0.2.log.tar.gz解压完成", "处理完成： maintain_10.0.0.2.log.tar.gz",
                                      "信息收集全部完成，请到日志所在文件夹中查看结果。"}));
}

TEST_F(AnalysisEngineTest, AnUnpackerThatHangsOrFailsCostsItsArchiveOnly) {
  const struct {
    tessaly::SProcessResult result;
    const char* status;
  } cases[] = {
      {{EProcessOutcome::TimedOut, -1, ""}, "解压超时"},
      {{EProcessOutcome::Exited, 2, "ostrell: refused name \"../x\"\n"}, "解压失败"},
      {{EProcessOutcome::Signalled, -1, ""}, "解压失败"},
      {{EProcessOutcome::StartFailed, -1, ""}, "解压失败"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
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
    EXPECT_EQ(status.back(), "信息收集全部完成，请到日志所在文件夹中查看结果。");
  }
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
  EXPECT_EQ(status.back(), "信息收集全部完成，请到日志所在文件夹中查看结果。");
  EXPECT_EQ(m_runner.Calls().size(), 2u);
}

TEST_F(AnalysisEngineTest, ATableThatCannotBeOpenedEndsTheRunWithItsButtonBack) {
  fs::create_directories(ResultFolder() + "/Dirode_Result.csv");  // a folder where the table belongs
  ASSERT_TRUE(m_engine->StartSummary(Archives(3)));
  Finish();
  EXPECT_EQ(m_runner.Calls().size(), 1u);
  EXPECT_EQ(StatusOf(1014).back(), "原有结果文件正在被占用");
  EXPECT_EQ(m_view.Events().back(), "idle");
}

TEST_F(AnalysisEngineTest, NoRunStartsWhileTheLastOneWorks) {
  CGate gate;
  m_runner.runGate = &gate;
  ASSERT_TRUE(m_engine->StartSummary(Archives(1)));
  ASSERT_TRUE(gate.WaitFor(1));
  EXPECT_TRUE(m_engine->IsBusy());
  EXPECT_FALSE(m_engine->StartAnalyse(Archives(2)));
  EXPECT_FALSE(m_engine->StartSummary(Archives(2)));
  EXPECT_EQ(m_engine->SelectedLogs().size(), 1u);  // the run's list is its own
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
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReportPathOf(c.archive), c.report);
    EXPECT_EQ(DeviceFolderOf(c.archive), c.folder);
  }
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

// An engine over real processes through the real runner.
struct SRealRun {
  explicit SRealRun(SFileAnalysisSetup setup) : engine(view, runner, clock, std::move(setup)) {}
  tessaly::CTestClock clock;
  tessaly::CPosixProcessRunner runner;
  CRecordingAnalysisView view;
  CFileAnalysisEngine engine;
};

// Real processes through the real runner: an unpacker that hangs is killed after its time, one
// that fails is not summarised, an analyser that leaves no report fails its archive.
TEST(AnalysisPrograms, HangingAndFailingProgramsCostOnlyTheirArchive) {
  CTempFolder tmp;
  const auto script = [&tmp](const std::string& name, const std::string& body) {
    const std::string path = tmp.Write("bin/" + name, "#!/bin/sh\n" + body + "\n");
    fs::permissions(path, fs::perms::owner_all);
    return path;
  };
  const std::string hangs = script("hangs", "sleep 30");
  const std::string fails = script("fails", "echo refused >&2; exit 3");
  const std::string analyser = script("analyser", "exit 1");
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
std::vector<pid_t> PidsIn(const std::string& path) {
  std::vector<pid_t> pids;
  for (int tries = 0; tries < 500 && pids.size() < 2; ++tries) {
    pids.clear();
    std::ifstream in(path);
    for (pid_t pid; in >> pid;) pids.push_back(pid);
    if (pids.size() < 2) ::usleep(10000);
  }
  return pids;
}

// Gone, or a zombie that whoever adopted it has yet to reap.
bool Ended(pid_t pid) {
  for (int tries = 0; tries < 300; ++tries) {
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
    SRealRun run(setup);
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

}  // namespace
