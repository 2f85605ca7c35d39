// The log-analysis page driven by control id, with a fake unpacker and a test clock.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "analysis_fakes.h"
#include "common/temp_folder.h"
#include "fixtures/ui_pump.h"
#include "pages/file_analysis_dlg.h"
#include "res/ids.h"
#include "ui/recording_services.h"

namespace {

namespace fs = std::filesystem;
using Seq = std::vector<std::string>;

class AnalysisPage : public testing::Test {
 protected:
  void SetUp() override {
    logs = home.Join("logs");
    for (const char* name : {"maintain_10.0.0.2.log.tar.gz", "maintain_10.0.0.1.log.tar.gz", "notes.txt"})
      home.Write(std::string("logs/") + name, "");
    fs::create_directories(logs + "/folder.tar.gz");
    home.Write("PATHCONFIG.INI", "[NEWLOGPATH]\r\npath=\r\n[DOWNLOADPATH]\r\npath=" + logs +
                                     "\r\n[TESSALY]\r\nUNPACKENTRIES=777\r\n");
    tessaly::LoadToolSettings(settings, home.Path());
  }
  void TearDown() override { page.reset(); }
  void Open(std::string lastLogDir) {
    page = std::make_unique<CFileAnalysis>(services, [lastLogDir] { return lastLogDir; }, clock,
                                           SFileAnalysisOptions{&settings, &runner, "/bin/ostrell", {}});
    ASSERT_TRUE(page->CreateWindow(nullptr, true));
  }
  bool PumpUntil(const std::function<bool()>& cond) { return ::PumpUntil(cond, 20000, 10); }
  Seq Entries() { return page->LogList().Entries(); }

  ui::CRecordingUiServices services;
  tessaly::CTestClock clock;
  CFakeRunner runner{clock};
  CTempFolder home;
  std::string logs;
  tessaly::SToolSettings settings;
  std::unique_ptr<CFileAnalysis> page;
};

TEST_F(AnalysisPage, OpensOnTheLastDownloadOrTheConfiguredFolderAndFollowsTyping) {
  Open("");  // no download yet: [NEWLOGPATH] is empty, so [DOWNLOADPATH]
  EXPECT_EQ(page->GetItemText(res::IDC_LOG_DIR), logs);
  EXPECT_EQ(Entries(), (Seq{"maintain_10.0.0.1.log.tar.gz", "maintain_10.0.0.2.log.tar.gz"}));
  // The summary run's button and status are there to use.
  EXPECT_TRUE(page->IsItemVisible(res::IDC_BTN_START_SUMMARY));
  EXPECT_TRUE(page->IsItemVisible(res::IDC_SUMMARY_STATUS));

  page->Type(res::IDC_LOG_DIR, "");  // an emptied folder keeps the list
  EXPECT_EQ(Entries().size(), 2u);
  home.Write("other/maintain_10.0.0.9.log.tar.gz", "");
  page->Type(res::IDC_LOG_DIR, home.Join("other"));
  EXPECT_EQ(Entries(), Seq{"maintain_10.0.0.9.log.tar.gz"});

  page.reset();
  Open(home.Join("other"));
  EXPECT_EQ(page->LogDir(), home.Join("other"));
}

TEST_F(AnalysisPage, ShownAgainItTakesALaterDownloadsFolderUnlessOneWasChosen) {
  std::string lastDownload;  // what the main window holds
  page = std::make_unique<CFileAnalysis>(services, [&lastDownload] { return lastDownload; }, clock,
                                         SFileAnalysisOptions{&settings, &runner, "/bin/ostrell", {}});
  ASSERT_TRUE(page->CreateWindow(nullptr, true));
  EXPECT_EQ(page->LogDir(), logs);
  home.Write("run1/maintain_10.0.0.7.log.tar.gz", "");
  lastDownload = home.Join("run1");  // a download while another tab was shown
  page->Window()->show();
  EXPECT_EQ(page->LogDir(), home.Join("run1"));
  EXPECT_EQ(page->GetItemText(res::IDC_LOG_DIR), home.Join("run1"));
  EXPECT_EQ(Entries(), Seq{"maintain_10.0.0.7.log.tar.gz"});

  page->Window()->hide();
  page->Type(res::IDC_LOG_DIR, logs);  // the engineer's folder stays
  lastDownload = home.Join("run2");
  page->Window()->show();
  EXPECT_EQ(page->LogDir(), logs);
  EXPECT_EQ(Entries().size(), 2u);
  page->Window()->hide();
}

TEST_F(AnalysisPage, EntriesKeepTheFolderTheyWereListedFromWhenTheBoxIsEmptied) {
  Open(logs);
  page->LogList().OnDropFiles({home.Write("d/maintain_10.0.0.15.log.tar.gz", "")});
  page->Type(res::IDC_LOG_DIR, "");
  page->Click(res::IDC_CHECK_SELECT_ALL_LOGS);
  page->Click(res::IDC_BTN_START_ANALYSE);
  ASSERT_TRUE(PumpUntil([this] { return !page->Engine().IsBusy(); }));
  Seq launched;
  for (const auto& call : runner.Calls()) launched.push_back(call.args.empty() ? "" : call.args[0]);
  EXPECT_EQ(launched, (Seq{home.Join("d/maintain_10.0.0.15.log.tar.gz"), logs + "/maintain_10.0.0.1.log.tar.gz",
                           logs + "/maintain_10.0.0.2.log.tar.gz"}));
  // A dropped copy of a listed archive is still known as listed.
  page->LogList().OnDropFiles({logs + "/maintain_10.0.0.2.log.tar.gz"});
  EXPECT_EQ(Entries().size(), 3u);
}

TEST_F(AnalysisPage, DroppedArchivesJoinSortedOnceAndClearEmpties) {
  Open(logs);
  home.Write("d/Maintain_10.0.0.15.log.tar.gz", "x");
  home.Write("d/readme.txt", "x");
  // Only a regular file is an archive to read: a pipe under such a name is refused.
  ASSERT_EQ(::mkfifo(home.Join("d/maintain_10.0.0.16.log.tar.gz").c_str(), 0600), 0);
  page->LogList().OnDropFiles({home.Join("d/Maintain_10.0.0.15.log.tar.gz"), logs + "/MAINTAIN_10.0.0.1.LOG.TAR.GZ",
                               home.Join("d/readme.txt"), home.Join("d/Maintain_10.0.0.15.log.tar.gz"),
                               home.Join("d/maintain_10.0.0.16.log.tar.gz")});
  EXPECT_EQ(Entries(), (Seq{home.Join("d/Maintain_10.0.0.15.log.tar.gz"), "maintain_10.0.0.1.log.tar.gz",
                            "maintain_10.0.0.2.log.tar.gz"}));
  page->Click(res::IDC_BTN_CLEAR_LOGS);
  EXPECT_TRUE(Entries().empty());
}

TEST_F(AnalysisPage, NothingCheckedSaysSoPerRun) {
  Open(logs);
  page->Click(res::IDC_BTN_START_ANALYSE);
  page->Click(res::IDC_BTN_START_SUMMARY);
  // The texts stand in click order, so each button is tied to its own wording.
  EXPECT_EQ(services.MessageTexts(),
            (Seq{"没有勾选需要分析的日志文件，请上方勾选！", "没有选择需要分析的日志文件，请重新选择！"}));
  EXPECT_TRUE(runner.Calls().empty());
}

TEST_F(AnalysisPage, SummaryOfTheCheckedArchivesShowsItsProgressAndGivesTheButtonsBack) {
  Open(logs);
  runner.onRun = [](const tessaly::SProcessRequest& r) {
    fs::create_directories(r.args.back() + "/manipulate.log");
    return tessaly::SProcessResult{tessaly::EProcessOutcome::Exited, 0, ""};
  };
  page->Click(res::IDC_CHECK_SELECT_ALL_LOGS);
  page->Click(res::IDC_BTN_START_SUMMARY);
  EXPECT_FALSE(page->IsItemEnabled(res::IDC_BTN_START_SUMMARY));
  ASSERT_TRUE(PumpUntil([this] {
    return !page->Engine().IsBusy() && page->IsItemEnabled(res::IDC_BTN_START_SUMMARY) &&
           page->IsItemEnabled(res::IDC_BTN_START_ANALYSE);
  }));
  EXPECT_EQ(page->GetItemText(res::IDC_SUMMARY_STATUS), "信息收集全部完成，请到日志所在文件夹中查看结果。");
  EXPECT_EQ(page->GetItemText(res::IDC_ANALYSE_RESULT),
            "maintain_10.0.0.1.log.tar.gz信息摘录完成\r\nmaintain_10.0.0.2.log.tar.gz信息摘录完成\r\n");
  ASSERT_EQ(runner.Calls().size(), 2u);
  // The unpacker's limits are the settings': the defaults in bytes, the entries as set.
  EXPECT_EQ(runner.Calls()[0].args,
            (Seq{"--max-entry", "134217728", "--max-total", "536870912", "--max-entries", "777",
                 logs + "/maintain_10.0.0.1.log.tar.gz", logs + "/maintain_10.0.0.1.log"}));
}

}  // namespace
