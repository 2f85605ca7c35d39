// The patch-upgrade page driven by control id, with fake devices and a recording clock.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "common/temp_folder.h"
#include "fixtures/ui_pump.h"
#include "page_controls.h"
#include "pages/patch_up_dlg.h"
#include "res/ids.h"
#include "res/templates.h"
#include "run_fakes.h"
#include "ui/recording_services.h"

namespace {

using Seq = std::vector<std::string>;

// Holds each login until opened, and tells whether it had to give up waiting.
class CLoginGate {
 public:
  // Counts the login before it blocks, so a test can see through Entered() that a login has
  // arrived while it is still held.
  void Wait() {
    std::unique_lock hold(m_lock);
    ++m_entered;
    // The wait lets go of m_lock, so Open() and Entered() can run meanwhile, and the condition
    // lets a login through at once when the gate is already open. After 10 s a held login goes on
    // anyway; only m_gaveUp then tells that nobody opened the gate.
    if (!m_changed.wait_for(hold, std::chrono::seconds(10), [this] { return m_open; })) m_gaveUp = true;
  }
  // Frees all held logins at once and leaves the gate open for later ones until Close() is called.
  void Open() {
    std::lock_guard hold(m_lock);
    m_open = true;
    m_changed.notify_all();
  }
  int Entered() {
    std::lock_guard hold(m_lock);
    return m_entered;
  }
  bool GaveUp() {
    std::lock_guard hold(m_lock);
    return m_gaveUp;
  }

 private:
  std::mutex m_lock;  // guards the counts and marks
  std::condition_variable m_changed;
  int m_entered = 0;
  // Open from the start, so tests that never touch the gate have their logins pass straight
  // through.
  bool m_open = true;
  bool m_gaveUp = false;

 public:
  // Holds only the logins that arrive afterwards, so a test must call it before the click that
  // starts the run.
  void Close() {
    std::lock_guard hold(m_lock);
    m_open = false;
  }
};

// Builds the page on recorded UI services, table-driven devices and a clock that returns at once.
// Each login passes through the gate first, which lets a test stop a run at a known point.
class PatchPage : public testing::Test {
 protected:
  void SetUp() override {
    patchDir.Write("a.bin", "AAAA");
    patchDir.Write("b.bin", "BBBB");
    patchDir.Write("readme.txt", "-");
    // The index file names a.bin alone, yet the tests expect b.bin in the list as well, so the
    // list does not follow this file.
    patchDir.Write("COM.ini", "[TOTALNUM]\r\nnum=1\r\n[PAG1]\r\nname=a.bin\r\n");
    // A unit without a reason logs in; the second one has a reason, so its login fails with "wrong
    // password".
    factory.units["10.0.0.1"] = {};
    factory.units["10.0.0.2"] = {"wrong password", "", {}};
    // The connector keeps a pointer to the factory, so the factory must outlive the page and its
    // engine.
    auto connect = factory.Connector();
    SPatchPageOptions options;
    options.packageFolder = packageDir.Path() + "/";
    options.initialFolder = "/start";
    options.fileCodePage = 936;
    // The page gets its devices through a callback that reads the rows member when called, so a
    // test can change rows before a click without building a new page.
    page = std::make_unique<CPatchUpDlg>(
        services, [this] { return Rows(rows); },
        [this, connect](const std::string& ip, const std::string& user, const std::string& pw, int port,
                        std::string& error) {
          gate.Wait();
          return connect(ip, user, pw, port, error);
        },
        clock, options);
    ASSERT_TRUE(page->CreateWindow(nullptr, true));
  }
  // The gate is opened before the page goes, because a test that stopped early may have left a
  // login held, which would otherwise sit there until its 10 s limit.
  void TearDown() override {
    gate.Open();
    page.reset();
  }
  // Runs the UI thread's queue until cond holds or 20 s pass.
  bool PumpUntil(const std::function<bool()>& cond) { return ::PumpUntil(cond, 20000, 10); }
  // The answer is queued before the click because the page asks for the folder while it handles
  // the click.
  void ChooseFolder() {
    services.QueueFolder(patchDir.Path());
    page->Click(res::IDC_BTN_PATCH_DIR);
  }
  // Asks for both an idle engine and an enabled button, since the page's controls are updated on
  // the UI thread. It also holds at once when no run was started, so it does not prove that one
  // took place.
  bool RunDone() {
    return PumpUntil([this] { return !page->Engine().IsBusy() && page->IsItemEnabled(res::IDC_BTN_UPGRADE); });
  }

  ui::CRecordingUiServices services;
  CEventRecord record;
  CFakeFactory factory{record};
  CRecordingClock clock{record};
  CLoginGate gate;
  CTempFolder patchDir;
  CTempFolder packageDir;
  std::vector<std::string> rows{"10.0.0.1", "10.0.0.2"};
  // Declared last because the page uses the services, the clock, the gate and the factory above
  // it.
  std::unique_ptr<CPatchUpDlg> page;
};

TEST_F(PatchPage, ControlsAndTheirTexts) {
  const std::vector<SControlCase> cases = {
      {res::IDC_PATCH_DIR, "QLineEdit", "/start"},
      {res::IDC_BTN_PATCH_DIR, "QPushButton", "Upgrade Patch Directory"},
      {res::IDC_LIST_PACKAGES, "ui::CCheckListBox", ""},
      {res::IDC_CHECK_SELECT_ALL, "QCheckBox", "Select All"},
      {res::IDC_CHECK_RESTART, "QCheckBox", "Restart"},
      {res::IDC_BTN_UPGRADE, "QPushButton", "Upgrade Storage"},
      {res::IDC_PATCH_STATUS, "QLineEdit", ""},
      {res::IDC_PATCH_LOG, "QPlainTextEdit", ""},
  };
  // A fatal check inside the helper leaves only the helper; this wrapper stops the test too,
  // before the lines below use controls that may be missing.
  ASSERT_NO_FATAL_FAILURE(ExpectControls(*page, cases));
  EXPECT_TRUE(page->Item<QLineEdit>(res::IDC_PATCH_DIR)->isReadOnly());
  EXPECT_TRUE(page->Item<QLineEdit>(res::IDC_PATCH_STATUS)->isReadOnly());
  // Compares addresses: the page must use the shared template entry itself, not an equal copy.
  EXPECT_EQ(&page->Template(), &res::Template(res::IDD_PATCHUP));
  auto* log = page->Item<QPlainTextEdit>(res::IDC_PATCH_LOG);
  ASSERT_NE(log, nullptr);
  EXPECT_TRUE(log->isReadOnly());
  EXPECT_TRUE(page->IsItemVisible(res::IDC_PATCH_LOG));
  EXPECT_FALSE(page->IsChecked(res::IDC_CHECK_RESTART));
  // The initial folder is shown in the edit box, but packages are listed only after a folder has
  // been chosen.
  EXPECT_EQ(page->PackageList()->GetCount(), 0);
}

TEST_F(PatchPage, FolderChoiceListsPackagesAndSelectAllChecksThem) {
  // The marker text tells two outcomes apart: a cancelled choice leaves the status as it was, a
  // successful one empties it.
  page->SetItemText(res::IDC_PATCH_STATUS, "old");
  services.QueueFolder(std::nullopt);
  page->Click(res::IDC_BTN_PATCH_DIR);
  EXPECT_EQ(services.MessageTexts(), Seq{"Invalid directory. Program uses original directory."});
  EXPECT_EQ(page->GetItemText(res::IDC_PATCH_DIR), "/start");
  EXPECT_EQ(page->GetItemText(res::IDC_PATCH_STATUS), "old");

  ChooseFolder();
  EXPECT_EQ(services.MessageTexts().size(), 1u);
  EXPECT_EQ(page->GetItemText(res::IDC_PATCH_DIR), patchDir.Path());
  // The chooser opens at the folder the edit box shows.
  ChooseFolder();
  EXPECT_EQ(services.folderStarts, (Seq{"/start", "/start", patchDir.Path()}));
  EXPECT_EQ(page->GetItemText(res::IDC_PATCH_STATUS), "");
  ui::CCheckListBox* list = page->PackageList();
  // The folder was chosen twice and still gives two rows, so each choice refills the list instead
  // of adding to it. The readme and the ini file are left out.
  ASSERT_EQ(list->GetCount(), 2);
  EXPECT_EQ(list->GetText(0), "a.bin");
  EXPECT_EQ(list->GetText(1), "b.bin");
  EXPECT_FALSE(list->GetCheck(0));
  page->Click(res::IDC_CHECK_SELECT_ALL);
  EXPECT_TRUE(list->GetCheck(0) && list->GetCheck(1));
  page->Click(res::IDC_CHECK_SELECT_ALL);
  EXPECT_FALSE(list->GetCheck(0) || list->GetCheck(1));
}

TEST_F(PatchPage, RunShowsLogAndKeepsTheWindowFree) {
  ChooseFolder();
  page->PackageList()->SetCheck(0, true);
  page->Click(res::IDC_CHECK_RESTART);
  EXPECT_TRUE(page->Engine().Restart());
  gate.Close();
  page->Click(res::IDC_BTN_UPGRADE);
  // The click has returned while the first login still waits: the logins are not on this thread.
  EXPECT_TRUE(PumpUntil([this] { return gate.Entered() == 1; }));
  EXPECT_FALSE(page->IsItemEnabled(res::IDC_BTN_UPGRADE));
  EXPECT_TRUE(page->Engine().IsBusy());
  // A click that reaches the handler anyway starts nothing.
  ui::CNotify click;
  click.id = res::IDC_BTN_UPGRADE;
  page->Dispatch(click);
  gate.Open();
  ASSERT_TRUE(RunDone());
  EXPECT_FALSE(gate.GaveUp());
  EXPECT_EQ(gate.Entered(), 2);
  const std::string log =
      "[INFO] 10.0.0.1Upgrade\r\nUpgrade task results are as below:\r\n10.0.0.1Upgraded.\r\n"
      "Error occurred when logging in to following devices:\r\n10.0.0.2wrong password\r\n";
  EXPECT_EQ(page->Engine().Log(), log);
  EXPECT_EQ(page->GetItemText(res::IDC_PATCH_LOG), log);
  EXPECT_EQ(page->Item<QPlainTextEdit>(res::IDC_PATCH_LOG)->toPlainText().toStdString(),
            "[INFO] 10.0.0.1Upgrade\nUpgrade task results are as below:\n10.0.0.1Upgraded.\n"
            "Error occurred when logging in to following devices:\n10.0.0.2wrong password\n");
  EXPECT_EQ(page->GetItemText(res::IDC_PATCH_STATUS), "10.0.0.1Upgraded. Waiting for restart...\r\n");
  EXPECT_EQ(page->Engine().SummariesWritten(), 1);
  EXPECT_TRUE(services.MessageTexts().empty());
}

TEST_F(PatchPage, BoxesComeFromTheUiThread) {
  struct Case {
    const char* what;
    bool checkPackage;
    std::vector<std::string> rows;
    std::string box;
  };
  // Each case lacks one thing only: a checked package, a device row, or a device that accepts the
  // login.
  const Case cases[] = {
      {"no package", false, {"10.0.0.1"}, "Upgrade patch not selected. Please check to select."},
      {"no device", true, {}, "Check to select device IP to upgrade."},
      {"every login failed", true, {"10.0.0.2"}, "Failed to connect to any device."},
  };
  ChooseFolder();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One page serves all cases, so old boxes must go first or the wait below would be met by the
    // box of the case before.
    services.messages.clear();
    page->PackageList()->SetCheck(0, c.checkPackage);
    rows = c.rows;
    page->Click(res::IDC_BTN_UPGRADE);
    ASSERT_TRUE(RunDone());
    // A separate wait, because RunDone() may hold before the box has been shown.
    ASSERT_TRUE(PumpUntil([this] { return !services.messages.empty(); }));
    EXPECT_EQ(services.MessageTexts(), Seq{c.box});
    EXPECT_EQ(services.messages[0].caption, "Tessaly");
    EXPECT_EQ(page->GetItemText(res::IDC_PATCH_STATUS), "");
    EXPECT_EQ(page->Engine().SummariesWritten(), 0);
  }
}

TEST_F(PatchPage, EnterIsTakenByThePage) {
  ChooseFolder();
  // With a package checked and rows present, a press of the button would start a real run, so the
  // checks at the end have something to catch.
  page->PackageList()->SetCheck(0, true);
  page->Window()->show();
  auto* button = page->Item<QPushButton>(res::IDC_BTN_UPGRADE);
  // Without the rule, Enter would press a default button, focused or not.
  button->setAutoDefault(true);
  button->setDefault(true);
  for (QWidget* target : {static_cast<QWidget*>(button), static_cast<QWidget*>(page->Window())}) {
    for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
      QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
      // Delivers the key directly to the target whatever has the focus, and returns once it has
      // been handled.
      QApplication::sendEvent(target, &press);
    }
  }
  QCoreApplication::processEvents();
  EXPECT_EQ(gate.Entered(), 0);
  EXPECT_TRUE(page->Engine().Log().empty());
  // Enter must not close the window either.
  EXPECT_TRUE(page->Window()->isVisible());
}

}  // namespace
