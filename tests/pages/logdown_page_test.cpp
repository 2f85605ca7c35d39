// The log-download page driven by control id, with fake devices, a fake listener and a
// recording clock.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>

#include "common/ini_file.h"
#include "common/temp_folder.h"
#include "down_fakes.h"
#include "fixtures/ui_pump.h"
#include "page_controls.h"
#include "pages/log_down_dlg.h"
#include "res/ids.h"
#include "res/templates.h"
#include "ui/recording_services.h"

namespace {

namespace fs = std::filesystem;
using Seq = std::vector<std::string>;

// Under the UTC zone that SetUp sets, this instant becomes the run's folder name
// 2016.03.05_142301, which the tests compare literally.
constexpr std::time_t kStartTime = 1457187781;  // 2016-03-05 14:23:01 UTC

// Turns each CRLF into LF by erasing the CR. The search resumes at the same index, where the LF
// now stands, so "a\r\nb" becomes "a\nb". The engine's log keeps CRLF while the page's labels show
// LF, so a log goes through here before it is compared with a label.
std::string AsLines(std::string text) {
  for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) text.erase(at, 1);
  return text;
}

// The page is handed the services, clock, settings and listener that the fixture owns, so TearDown
// destroys it while they still exist. The record is declared before the fakes that are constructed
// from it.
class LogDownPage : public testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    downDir = home.Join("logs");
    home.Write("PATHCONFIG.INI", "[DOWNLOADPATH]\r\npath=" + downDir + "\r\n");
    tessaly::LoadToolSettings(settings, home.Path());
    factory.units["10.0.0.1"] = SDownUnit();
    factory.units["10.0.0.2"] = SDownUnit().Reason("wrong password\r\n");
  }
  void TearDown() override { page.reset(); }
  // The row source reads the fixture's rows at the moment it is called, so a test may change them
  // after the page is open and the next start uses the new ones.
  void Open() {
    page = std::make_unique<CLogDownDlg>(
        services, [this] { return Rows(rows); }, factory.Connector(),
        [this](const std::string& folder) { lastLogDirs.push_back(folder); }, clock,
        SLogDownOptions{&settings, &listener, [] { return kStartTime; }});
    ASSERT_TRUE(page->CreateWindow(nullptr, true));
  }
  // Runs the UI thread's queue until cond holds or 20 s pass.
  bool PumpUntil(const std::function<bool()>& cond) { return ::PumpUntil(cond, 20000, 10); }
  // The engine falling idle and the button being enabled again are separate states, and a test may
  // start again or read the results only when both hold. A message box is not covered by this
  // wait.
  bool RunDone() {
    return PumpUntil(
        [this] { return !page->Engine().IsBusy() && page->IsItemEnabled(res::IDC_BTN_START_DOWNLOAD); });
  }

  ui::CRecordingUiServices services;
  CEventRecord record;
  CFakeDownFactory factory{record};
  CRecordingClock clock{record};
  CFakeListener listener{record};
  CTempFolder home;
  std::string downDir;
  tessaly::SToolSettings settings;
  Seq rows{"10.0.0.1", "10.0.0.2"};
  Seq lastLogDirs;
  std::unique_ptr<CLogDownDlg> page;
};

TEST_F(LogDownPage, ControlsAndTheirTexts) {
  Open();
  const std::vector<SControlCase> cases = {
      {res::IDC_BTN_CHOOSE_DOWN_DIR, "QPushButton", "选择下载目录"},
      {res::IDC_BTN_START_DOWNLOAD, "QPushButton", "开始下载"},
      {res::IDC_DOWN_DIR, "QLineEdit", downDir},
      {res::IDC_PROGRESS_DOWN, "QProgressBar", ""},
      {res::IDC_DOWN_UNUSED, "QLabel", ""},
      {res::IDC_DOWN_STATUS, "QLabel", ""},
      {res::IDC_DOWN_LOG, "QLabel", ""},
  };
  ASSERT_NO_FATAL_FAILURE(ExpectControls(*page, cases));
  // Compares addresses: the page must use the shared template object itself, not an equal copy.
  EXPECT_EQ(&page->Template(), &res::Template(res::IDD_LOGDOWN));
  bool label = false;
  // The caption is looked up by its text among all the labels, since it is not one of the controls
  // checked by id above.
  for (const QLabel* l : page->Window()->findChildren<QLabel*>()) label = label || l->text() == "下载总进度";
  EXPECT_TRUE(label);
  auto* bar = page->Item<QProgressBar>(res::IDC_PROGRESS_DOWN);
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->value(), 0);
  EXPECT_EQ(page->Item<QLabel>(res::IDC_DOWN_STATUS)->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_TRUE(fs::is_directory(downDir));  // made when the page opens
}

TEST_F(LogDownPage, FolderChoiceIsKeptInPathConfig) {
  Open();
  // An empty choice stands for a folder dialog that was cancelled: the page says so in a box and
  // keeps its folder.
  services.QueueFolder(std::nullopt);
  page->Click(res::IDC_BTN_CHOOSE_DOWN_DIR);
  EXPECT_EQ(services.MessageTexts(), Seq{"无效的目录，程序使用原来目录"});
  EXPECT_EQ(page->DownDir(), downDir);

  const std::string chosen = home.Join("chosen");
  services.QueueFolder(chosen);
  page->Click(res::IDC_BTN_CHOOSE_DOWN_DIR);
  // The list is not cleared after the cancelled choice, so a count still at one means the good
  // choice raised no box of its own.
  EXPECT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(page->GetItemText(res::IDC_DOWN_DIR), chosen);
  EXPECT_EQ(settings.m_strDownloadPath, chosen);
  // Read back from the file, because the settings in memory alone would not show that the choice
  // outlives the program.
  EXPECT_EQ(tessaly::ReadIniString(home.Join("PATHCONFIG.INI"), "DOWNLOADPATH", "path", "", 936), chosen);

  // What is typed into the folder's field is not read back.
  page->Type(res::IDC_DOWN_DIR, home.Join("typed"));
  rows = {"10.0.0.1"};
  page->Click(res::IDC_BTN_START_DOWNLOAD);
  ASSERT_TRUE(RunDone());
  EXPECT_EQ(page->Engine().RunBaseDir(), chosen);
  EXPECT_EQ(lastLogDirs, Seq{chosen + "/2016.03.05_142301"});
  // Had the run used the typed text, this folder would have been created.
  EXPECT_FALSE(fs::exists(home.Join("typed")));
}

TEST_F(LogDownPage, AFolderChoiceThatCannotBeSavedIsSaid) {
  Open();
  settings.m_strPathConfig = home.Join("PATHCONFIG.INI");
  fs::remove(settings.m_strPathConfig);
  fs::create_directories(settings.m_strPathConfig);  // there, but no file to read or write
  const std::string chosen = home.Join("chosen");
  services.QueueFolder(chosen);
  page->Click(res::IDC_BTN_CHOOSE_DOWN_DIR);
  EXPECT_EQ(services.MessageTexts(),
            Seq{"配置文件\"" + settings.m_strPathConfig + "\"无法读取或写入，下载目录未能保存！"});
  EXPECT_EQ(page->GetItemText(res::IDC_DOWN_DIR), chosen);  // used for this run all the same
  EXPECT_TRUE(fs::is_directory(settings.m_strPathConfig));
}

TEST_F(LogDownPage, DefaultFolderWhenNoneIsSet) {
  // A regular file used as a parent folder makes creating anything below it fail, which the second
  // case needs.
  const std::string file = home.Write("plain-file", "x");
  struct Case {
    std::string defaultFolder;
    Seq messages;
  };
  const Case cases[] = {
      {home.Join("default"), {}},
      {file + "/default", {"创建路径\"" + file + "/default\"失败！是否继续?"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defaultFolder);
    services.messages.clear();
    // With the configured path empty, the page has to fall back on the default folder.
    settings.m_strDownloadPath.clear();
    settings.m_strDefaultLogFolder = c.defaultFolder;
    services.QueueMessageAnswer(ui::kResultNo);  // either answer goes on
    Open();
    EXPECT_EQ(services.MessageTexts(), c.messages);
    if (!c.messages.empty()) {
      EXPECT_EQ(services.messages[0].buttons, ui::kMsgYesNo);
    }
    // The folder stays the page's choice even when it could not be created and the question was
    // answered with No.
    EXPECT_EQ(page->DownDir(), c.defaultFolder);
    EXPECT_EQ(page->GetItemText(res::IDC_DOWN_DIR), c.defaultFolder);
    // The folder exists exactly in the case that raised no question.
    EXPECT_EQ(fs::is_directory(c.defaultFolder), c.messages.empty());
    // Open builds the new page before it assigns it, so without this the old page would still be
    // alive while the next one is constructed.
    page.reset();
  }
}

TEST_F(LogDownPage, RunShowsTheLogInBothTexts) {
  Open();
  page->Item<QProgressBar>(res::IDC_PROGRESS_DOWN)->setValue(500);
  page->Click(res::IDC_BTN_START_DOWNLOAD);
  EXPECT_FALSE(page->IsItemEnabled(res::IDC_BTN_START_DOWNLOAD));
  ASSERT_TRUE(RunDone());
  const std::string working = "即将对连接成功的设备下载日志，最终结果稍后显示出来\r\n";
  const std::string started = working + "[INFO] 10.0.0.1开始下载\r\n";
  const std::string log = started + "全部下载任务最终结果如下：\r\n10.0.0.1下载成功\r\n" +
                          "以下设备在尝试登录时，遇到错误：\r\n10.0.0.2wrong password\r\n";
  EXPECT_EQ(page->Engine().Log(), log);
  EXPECT_EQ(page->GetItemText(res::IDC_DOWN_LOG), AsLines(log));
  // The status line shows the log as it stood after the last start line.
  EXPECT_EQ(page->GetItemText(res::IDC_DOWN_STATUS), AsLines(started));
  // Both devices are done with: the bar is full.
  EXPECT_EQ(page->Item<QProgressBar>(res::IDC_PROGRESS_DOWN)->value(), 1000);
  EXPECT_EQ(lastLogDirs, Seq{downDir + "/2016.03.05_142301"});
  EXPECT_EQ(record.ThreadWith("download 10.0.0.1 " + downDir + "/2016.03.05_142301/").size(), 3u);
  EXPECT_TRUE(services.messages.empty());

  // A start with nothing checked: the box, an empty status line, and the old log folder stays.
  rows = {};
  page->Click(res::IDC_BTN_START_DOWNLOAD);
  ASSERT_TRUE(RunDone());
  ASSERT_TRUE(PumpUntil([this] { return !services.messages.empty(); }));
  EXPECT_EQ(services.MessageTexts(), Seq{"请勾选需要下载的设备IP！"});
  EXPECT_EQ(services.messages[0].caption, "Tessaly");
  EXPECT_EQ(page->GetItemText(res::IDC_DOWN_STATUS), "");
  EXPECT_EQ(page->GetItemText(res::IDC_DOWN_LOG), "");
  EXPECT_EQ(lastLogDirs.size(), 1u);
}

}  // namespace
