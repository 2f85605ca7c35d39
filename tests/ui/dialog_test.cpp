#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/controls.h"
#include "ui/dialog.h"
#include "ui/dialog_units.h"
#include "ui/recording_services.h"

namespace {

using ui::ControlKind;

constexpr ui::ControlTemplate kControls[] = {
    {ui::IDOK, ControlKind::PushButton, "OK", 10, 80, 50, 14, true, ui::kStyleDefault},
    {ui::IDCANCEL, ControlKind::PushButton, "Cancel", 70, 80, 50, 14, true, ui::kStyleNone},
    {100, ControlKind::Edit, "", 10, 10, 100, 12, true, ui::kStyleAutoHScroll},
    {101, ControlKind::Edit, "", 10, 30, 100, 12, true, ui::kStylePassword},
    {102, ControlKind::Edit, "", 10, 50, 100, 12, false, ui::kStyleNone},
    {103, ControlKind::PushButton, "Go", 130, 10, 40, 14, true, ui::kStyleNone},
    {104, ControlKind::Static, "中文 text", 130, 30, 60, 8, true, ui::kStyleNone},
    {ui::kNoId, ControlKind::Static, "label", 130, 50, 60, 8, true, ui::kStyleNone},
};
constexpr ui::DialogTemplate kTemplate = {900, "Test", "MS Shell Dlg", 8, 200, 100,
                                          ui::kDlgSysMenu | ui::kDlgModalFrame, kControls};

class CTestDlg : public ui::CDialog {
 public:
  explicit CTestDlg(ui::IUiServices& services) : CDialog(kTemplate, services) {
    static constexpr ui::MapEntry<CTestDlg> kMap[] = {
        {ui::Notify::Click, 103, &CTestDlg::OnGo},
        {ui::Notify::Change, 100, &CTestDlg::OnNameChange},
        {ui::Notify::Command, 555, &CTestDlg::OnMenuCommand},
    };
    SetMessageMap(this, kMap);
  }
  std::string m_strName = "preset";
  std::string m_strSecret;
  unsigned m_nNumber = 42;
  std::vector<std::string> calls;

 protected:
  void DoDataExchange(ui::CDataExchange& dx) override {
    dx.Text(100, m_strName);
    dx.Text(101, m_strSecret);
    dx.Number(102, m_nNumber);
  }
  void OnGo(ui::CNotify&) { calls.push_back("go"); }
  void OnNameChange(ui::CNotify&) { calls.push_back("change"); }
  void OnMenuCommand(ui::CNotify&) { calls.push_back("menu"); }
};

TEST(Dialog, ControlsComeFromTheTemplateInDialogUnits) {
  ui::CRecordingUiServices services;
  CTestDlg dlg(services);
  ASSERT_TRUE(dlg.CreateWindow(nullptr, false));
  const QSize base = dlg.BaseUnits();
  for (const ui::ControlTemplate& c : kControls) {
    if (c.id == ui::kNoId) continue;
    QWidget* w = dlg.GetDlgItem(c.id);
    ASSERT_NE(w, nullptr) << c.id;
    EXPECT_EQ(w->geometry(), ui::DluToPixels(QRect(c.x, c.y, c.width, c.height), base)) << c.id;
    EXPECT_EQ(dlg.IsItemVisible(c.id), c.visible) << c.id;
  }
  EXPECT_EQ(dlg.GetDlgItem(999), nullptr);
  EXPECT_TRUE(dlg.Item<QPushButton>(ui::IDOK)->isDefault());
  EXPECT_EQ(dlg.Item<QLineEdit>(101)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(dlg.GetItemText(104), "中文 text");
  EXPECT_EQ(dlg.Window()->windowTitle().toStdString(), "Test");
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

  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"12x", false}, {"", false}, {"-1", false}, {"4294967296", false}, {" 7 ", true}};
  for (const Case& c : cases) {
    services.messages.clear();
    dlg.Type(102, c.text);
    EXPECT_EQ(dlg.UpdateData(true), c.ok) << c.text;
    EXPECT_EQ(services.messages.empty(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_EQ(services.messages.front().text, "Please enter an unsigned integer.");
    }
  }
}

TEST(Dialog, ModalRunsThroughTheServicesScript) {
  ui::CRecordingUiServices services;
  {
    CTestDlg dlg(services);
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
  ASSERT_TRUE(page.CreateWindow(parent.get(), true));
  EXPECT_EQ(page.Window()->parentWidget(), parent.get());
  EXPECT_FALSE(page.Window()->isWindow());
  parent.reset();  // the page's window is deleted by its parent; the page must not delete it again
  page.DestroyWindow();
  EXPECT_FALSE(page.HasWindow());
}

}  // namespace
