/*
 * Builds a sample dialog from a constant template and checks its controls, message routing, data
 * exchange, multi-line edits, modal runs and lifetime. CTestDlg passes the template to CDialog and
 * registers its handlers; a click or typed text then goes through the message map to a handler
 * that appends to calls. UpdateData(true) carries controls into members and UpdateData(false) goes
 * the other way. The recording services take the place of message boxes and the modal loop, so a
 * script must be queued before DoModal.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QPushButton>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/dialog_units.h"
#include "ui/recording_services.h"

namespace {

using ui::ControlKind;

// Positions and sizes are dialog units, not pixels. The two multi-line edits differ on purpose:
// 105 is read-only, wraps and has a scroll bar, while 106 is editable, does not wrap and has none.
constexpr ui::ControlTemplate kControls[] = {
    {ui::IDOK, ControlKind::PushButton, "OK", 10, 80, 50, 14, true, ui::kStyleDefault},
    {ui::IDCANCEL, ControlKind::PushButton, "Cancel", 70, 80, 50, 14, true, ui::kStyleNone},
    {100, ControlKind::Edit, "", 10, 10, 100, 12, true, ui::kStyleAutoHScroll},
    {101, ControlKind::Edit, "", 10, 30, 100, 12, true, ui::kStylePassword},
    {102, ControlKind::Edit, "", 10, 50, 100, 12, false, ui::kStyleNone},
    {103, ControlKind::PushButton, "Go", 130, 10, 40, 14, true, ui::kStyleNone},
    {104, ControlKind::Static, "中文 text", 130, 30, 60, 8, true, ui::kStyleNone},
    {ui::kNoId, ControlKind::Static, "label", 130, 50, 60, 8, true, ui::kStyleNone},
    {105, ControlKind::Edit, "", 10, 100, 180, 30, true,
     ui::kStyleMultiLine | ui::kStyleReadOnly | ui::kStyleAutoVScroll | ui::kStyleVScroll},
    {106, ControlKind::Edit, "", 10, 135, 180, 30, true, ui::kStyleMultiLine | ui::kStyleAutoHScroll},
};
constexpr ui::DialogTemplate kTemplate = {900, "Test", "MS Shell Dlg", 8, 200, 170,
                                          ui::kDlgSysMenu | ui::kDlgModalFrame, kControls};

class CTestDlg : public ui::CDialog {
 public:
  explicit CTestDlg(ui::IUiServices& services) : CDialog(kTemplate, services) {
    // The table is static, so it outlives the constructor that hands it over. A handler is found
    // by notification and id together, and an event without an entry is dropped.
    static constexpr ui::MapEntry<CTestDlg> kMap[] = {
        {ui::Notify::Click, 103, &CTestDlg::OnGo},
        {ui::Notify::Change, 100, &CTestDlg::OnNameChange},
        {ui::Notify::Command, 555, &CTestDlg::OnMenuCommand},
        {ui::Notify::Change, 106, &CTestDlg::OnNotesChange},
    };
    SetMessageMap(this, kMap);
  }
  std::string m_strName = "preset";
  std::string m_strSecret;
  unsigned m_nNumber = 42;
  std::string m_strNotes = "one\r\ntwo";
  std::vector<std::string> calls;

 protected:
  // This one list serves both directions of UpdateData. A number that does not parse makes the
  // exchange fail, and UpdateData then returns false.
  void DoDataExchange(ui::CDataExchange& dx) override {
    dx.Text(100, m_strName);
    dx.Text(101, m_strSecret);
    dx.Number(102, m_nNumber);
    dx.Text(106, m_strNotes);
  }
  void OnGo(ui::CNotify&) { calls.push_back("go"); }
  void OnNameChange(ui::CNotify&) { calls.push_back("change"); }
  void OnMenuCommand(ui::CNotify&) { calls.push_back("menu"); }
  void OnNotesChange(ui::CNotify&) { calls.push_back("notes"); }
};

TEST(Dialog, ControlsComeFromTheTemplateInDialogUnits) {
  ui::CRecordingUiServices services;
  CTestDlg dlg(services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  const QSize base = dlg.BaseUnits();
  for (const ui::ControlTemplate& c : kControls) {
    // A control without an id cannot be looked up, so the plain label is skipped.
    if (c.id == ui::kNoId) continue;
    QWidget* w = dlg.GetDlgItem(c.id);
    ASSERT_NE(w, nullptr) << c.id;
    // The expected rectangle is worked out from this window's base units, because those depend on
    // the font and can differ between machines.
    EXPECT_EQ(w->geometry(), ui::DluToPixels(QRect(c.x, c.y, c.width, c.height), base)) << c.id;
    EXPECT_EQ(dlg.IsItemVisible(c.id), c.visible) << c.id;
  }
  EXPECT_EQ(dlg.GetDlgItem(999), nullptr);
  EXPECT_TRUE(dlg.Item<QPushButton>(ui::IDOK)->isDefault());
  EXPECT_EQ(dlg.Item<QLineEdit>(101)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg.GetItemText(104), "中文 text");
  EXPECT_EQ(dlg.Window()->windowTitle().toStdString(), "Test");
  // A static shows its text as it is, never as markup.
  dlg.SetItemText(104, "<b>V1</b>");
  EXPECT_EQ(dlg.Item<QLabel>(104)->textFormat(), Qt::PlainText);
}

TEST(Dialog, MessageMapRoutesByNotificationAndId) {
  ui::CRecordingUiServices services;
  CTestDlg dlg(services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  dlg.Click(103);
  dlg.Type(100, "abc");
  dlg.Type(101, "x");  // no entry for this edit
  dlg.SendCommand(555);
  dlg.SendCommand(556);
  EXPECT_EQ(dlg.calls, (std::vector<std::string>{"go", "change", "menu"}));
  dlg.EnableItem(103, false);
  dlg.Click(103);  // a disabled button takes no click
  EXPECT_EQ(dlg.calls.size(), 3u);
}

TEST(Dialog, DataExchangeBothWaysAndNumberPrompt) {
  ui::CRecordingUiServices services;
  CTestDlg dlg(services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  EXPECT_EQ(dlg.GetItemText(100), "preset");  // OnInitDialog puts members into controls
  EXPECT_EQ(dlg.GetItemText(102), "42");
  dlg.Type(100, "名字");
  dlg.Type(102, "8006");
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.m_strName, "名字");
  EXPECT_EQ(dlg.m_nNumber, 8006u);

  // 4294967296 is 2^32, one more than a 32-bit unsigned holds. Blanks around the 7 are accepted,
  // but an empty edit is an error and not 0.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"12x", false}, {"", false}, {"-1", false}, {"4294967296", false}, {" 7 ", true}};
  for (const Case& c : cases) {
    // Cleared for each case, so that a message found below belongs to this text and an accepted
    // text is seen to leave none.
    services.messages.clear();
    dlg.Type(102, c.text);
    EXPECT_EQ(dlg.UpdateData(true), c.ok) << c.text;
    EXPECT_EQ(services.messages.empty(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(services.messages.front().text, "Please enter an unsigned integer.");
    }
  }
}

// Reads the widget directly, where lines are parted by \n, while GetItemText gives \r\n.
std::string Shown(QPlainTextEdit* edit) { return edit->toPlainText().toStdString(); }

TEST(Dialog, MultiLineEditShowsLinesAndKeepsCrLfEnds) {
  ui::CRecordingUiServices services;
  CTestDlg dlg(services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  auto* log = dlg.Item<QPlainTextEdit>(105);
  auto* notes = dlg.Item<QPlainTextEdit>(106);
  ASSERT_NE(log, nullptr);
  ASSERT_NE(notes, nullptr);
  EXPECT_TRUE(log->isReadOnly());
  EXPECT_FALSE(notes->isReadOnly());
  EXPECT_EQ(log->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(notes->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  EXPECT_EQ(notes->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(Shown(notes), "one\ntwo");  // the member reached the edit when the dialog opened

  struct Case {
    const char* text;
    int lines;
    std::string back;
  };
  // Line ends come back as \r\n, whether they went in as \r, \n or \r\n. A final line end opens
  // one more, empty line, so a\r\nb\r\n counts 3. The no-break space is a case of its own because
  // Qt's toPlainText would turn it into a plain space.
  const Case cases[] = {
      {"a\r\nb\r\n", 3, "a\r\nb\r\n"},
      {"一\n二", 2, "一\r\n二"},
      {"x\ry\r\n\r\nz", 4, "x\r\ny\r\n\r\nz"},
      {"no\u00a0break", 1, "no\u00a0break"},
      {"", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dlg.SetItemText(105, c.text);
    EXPECT_EQ(log->blockCount(), c.lines);
    EXPECT_EQ(dlg.GetItemText(105), c.back);
  }

  // The window is shown so that the edit is laid out and its scroll bar gets a range.
  dlg.Window()->show();
  dlg.SetItemText(105, "[INFO] first\r\n");
  std::string expected = "[INFO] first\r\n";
  for (int i = 0; i < 60; ++i) {
    const std::string line = "line " + std::to_string(i) + "\r\n";
    dlg.AppendItemText(105, line);
    expected += line;
  }
  EXPECT_EQ(dlg.GetItemText(105), expected);
  // The first line, 60 more and the empty one after the last line end make 62.
  EXPECT_EQ(log->blockCount(), 62);
  EXPECT_GT(log->verticalScrollBar()->maximum(), 0);
  // Appending keeps the end of the text in view.
  EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());
  dlg.AppendItemText(100, " more");  // a single-line edit grows too
  EXPECT_EQ(dlg.GetItemText(100), "preset more");
}

TEST(Dialog, MultiLineEditChangesAndDataExchange) {
  ui::CRecordingUiServices services;
  CTestDlg dlg(services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  auto* notes = dlg.Item<QPlainTextEdit>(106);
  dlg.SetItemText(106, "set\r\nby code");
  dlg.AppendItemText(106, "\r\nmore");
  EXPECT_TRUE(dlg.calls.empty());  // code sends no change notification
  dlg.Type(106, "l1\r\nl2");
  EXPECT_EQ(dlg.calls, (std::vector<std::string>{"notes"}));
  EXPECT_EQ(Shown(notes), "l1\nl2");
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.m_strNotes, "l1\r\nl2");

  dlg.Window()->show();
  notes->setFocus();
  // The cursor goes to the end first, so that the key lands after l2 and gives l23.
  notes->moveCursor(QTextCursor::End);
  QTest::keyClicks(notes, "3");
  EXPECT_EQ(dlg.calls.size(), 2u);  // the user's typing is an edit
  ASSERT_TRUE(dlg.UpdateData(true));
  EXPECT_EQ(dlg.m_strNotes, "l1\r\nl23");

  dlg.m_strNotes = "back\r\nto\r\nthe edit";
  ASSERT_TRUE(dlg.UpdateData(false));
  EXPECT_EQ(Shown(notes), "back\nto\nthe edit");
  EXPECT_EQ(dlg.calls.size(), 2u);
}

TEST(Dialog, ModalRunsThroughTheServicesScript) {
  ui::CRecordingUiServices services;
  {
    CTestDlg dlg(services);
    // DoModal runs the next queued script in place of an event loop and returns the result the
    // script ended with.
    services.QueueModal([](ui::CDialog& d) {
      d.Type(100, "typed");
      d.Click(ui::IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.m_strName, "typed");
    EXPECT_FALSE(dlg.HasWindow());
  }
  {
    CTestDlg dlg(services);
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);  // no script: cancelled
    EXPECT_EQ(dlg.m_strName, "preset");
  }
  {
    CTestDlg dlg(services);
    services.QueueModal([](ui::CDialog& d) {
      d.Type(102, "bad");
      d.Click(ui::IDOK);  // the exchange fails, the dialog stays open
      EXPECT_FALSE(d.IsEnded());
      // The dialog is still open after the failed OK, so the script has to end it another way.
      d.PressEscape();
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  }
  EXPECT_EQ(services.modalTemplates, (std::vector<int>{900, 900, 900}));
}

TEST(Dialog, ChildWindowGoesWithItsParent) {
  ui::CRecordingUiServices services;
  auto parent = std::make_unique<QWidget>();
  CTestDlg page(services);
  // With true the page becomes a child inside parent rather than a window of its own.
  ASSERT_TRUE(page.CreateWindow(parent.get(), true));
  EXPECT_EQ(page.Window()->parentWidget(), parent.get());
  EXPECT_FALSE(page.Window()->isWindow());
  parent.reset();  // the page's window is deleted by its parent; the page must not delete it again
  // The call has to bear a window that is already gone.
  page.DestroyWindow();
  EXPECT_FALSE(page.HasWindow());
}

}  // namespace
