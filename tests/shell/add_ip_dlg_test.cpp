#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>

#include "res/ids.h"
#include "shell/add_ip_dlg.h"
#include "ui/recording_services.h"

namespace {

struct Typed {
  // Null skips the typing, so the preset address stays in the edit.
  const char* ip;
  const char* user;
  const char* password;
};

struct Case {
  const char* name;
  int presetPort;
  const char* presetIp;
  // Presets 0 and 100000 both show 8000 while 99999 is shown unchanged, so the fallback starts
  // above five digits, not above 65535.
  unsigned shownPort;
  Typed typed;
  int result;
  int port;
  const char* user;
  const char* password;
};

TEST(AddIpDlg, OpeningAndOk) {
  const Case cases[] = {
      {"no presets, account left empty", 0, "", 8000, {"10.0.0.1", "", ""}, ui::IDOK, 2001, "power_admin", "pw3"},
      {"both typed keep the port of the edit", 0, "", 8000, {"10.0.0.1", "admin", "secret"}, ui::IDOK, 8000, "admin",
       "secret"},
      {"only the user typed", 0, "", 8000, {"10.0.0.1", "admin", ""}, ui::IDOK, 8000, "admin", ""},
      {"edit preset", 8006, "10.0.0.7", 8006, {nullptr, "admin", ""}, ui::IDOK, 8006, "admin", ""},
      {"edit preset, account left empty", 8006, "10.0.0.7", 8006, {nullptr, "", ""}, ui::IDOK, 2001,
       "power_admin", "pw3"},
      {"preset port 100000 shows 8000", 100000, "", 8000, {"10.0.0.1", "a", "b"}, ui::IDOK, 8000, "a", "b"},
      {"preset port 99999 stays", 99999, "", 99999, {"10.0.0.1", "a", "b"}, ui::IDOK, 99999, "a", "b"},
      {"empty address returned empty", 0, "", 8000, {"", "", ""}, ui::IDOK, 2001, "power_admin", "pw3"},
  };
  for (const Case& c : cases) {
    ui::CRecordingUiServices services;
    CAddIpDlg dlg(services, "pw3");
    dlg.m_nPresetPort = c.presetPort;
    dlg.m_strPresetIp = c.presetIp;
    services.QueueModal([&](ui::CDialog& d) {
      EXPECT_EQ(d.GetItemText(res::IDC_EDIT_IP), c.presetIp) << c.name;
      EXPECT_EQ(d.GetItemText(res::IDC_EDIT_PORT), std::to_string(c.shownPort)) << c.name;
      EXPECT_EQ(d.GetItemText(res::IDC_EDIT_USER), "") << c.name;
      // The port edit holds a value but is hidden when the dialog opens, so the port returned is
      // not one the user typed.
      EXPECT_FALSE(d.IsItemVisible(res::IDC_EDIT_PORT));
      EXPECT_TRUE(d.IsChecked(res::IDC_RADIO_QMB31X));
      if (c.typed.ip) d.Type(res::IDC_EDIT_IP, c.typed.ip);
      d.Type(res::IDC_EDIT_USER, c.typed.user);
      d.Type(res::IDC_EDIT_PASSWORD, c.typed.password);
      d.Click(ui::IDOK);
    });
    // ASSERT leaves the whole test, so the cases after a wrong result do not run; the EXPECT lines
    // let the loop go on.
    ASSERT_EQ(dlg.DoModal(), c.result) << c.name;
    // The preset member is also the output: preset 8006 with an empty account comes back as 2001,
    // with a typed user as 8006.
    EXPECT_EQ(dlg.m_nPresetPort, c.port) << c.name;
    EXPECT_EQ(dlg.m_strOutUser, c.user) << c.name;
    EXPECT_EQ(dlg.m_strOutPassword, c.password) << c.name;
    EXPECT_EQ(dlg.m_strModel, "") << c.name;
    // An empty address also passes without a message; only a malformed one is refused.
    EXPECT_TRUE(services.messages.empty()) << c.name;
  }
}

TEST(AddIpDlg, CancelReturnsNothing) {
  ui::CRecordingUiServices services;
  CAddIpDlg dlg(services, "pw3");
  services.QueueModal([](ui::CDialog& d) {
    d.Type(res::IDC_EDIT_IP, "10.0.0.1");
    d.Click(ui::IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
  // OK with an empty account would return power_admin here, so an empty user shows that cancelling
  // skips that default.
  EXPECT_EQ(dlg.m_strOutUser, "");
}

TEST(AddIpDlg, AddressMustBeDottedIpv4) {
  ui::CRecordingUiServices services;
  CAddIpDlg dlg(services, "pw3");
  services.QueueModal([](ui::CDialog& d) {
    d.Type(res::IDC_EDIT_IP, "10.0.0");
    // The failed check must not end the modal run, because the same callback goes on to correct
    // the address.
    d.Click(ui::IDOK);
    EXPECT_FALSE(d.IsEnded());  // stays open to be corrected
    d.Type(res::IDC_EDIT_IP, "10.0.0.5");
    d.Click(ui::IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_strIp, "10.0.0.5");
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_EQ(services.messages[0].text, "IP:10.0.0 invalid");
  EXPECT_EQ(services.messages[0].caption, "Tessaly");
}

TEST(AddIpDlg, OpensWithTheFocusOnTheAddress) {
  ui::CRecordingUiServices services;
  CAddIpDlg dlg(services, "pw3");
  QWidget* focused = nullptr;
  services.QueueModal([&](ui::CDialog& d) {
    d.Window()->show();  // showing is when the window picks its focus
    QApplication::processEvents();
    focused = d.Window()->focusWidget();
    EXPECT_EQ(focused, d.GetDlgItem(res::IDC_EDIT_IP));
    d.Click(ui::IDCANCEL);
  });
  dlg.DoModal();
  EXPECT_NE(focused, nullptr);
}

TEST(AddIpDlg, RadiosEnableTheAccountEdits) {
  ui::CRecordingUiServices services;
  CAddIpDlg dlg(services, "pw3");
  services.QueueModal([](ui::CDialog& d) {
    EXPECT_TRUE(d.IsItemEnabled(res::IDC_EDIT_USER));
    // Typed before the radios change, to show that disabling the edits does not clear their text.
    d.Type(res::IDC_EDIT_USER, "kept");
    d.Click(res::IDC_RADIO_QMB23X);
    EXPECT_FALSE(d.IsItemEnabled(res::IDC_EDIT_USER));
    EXPECT_FALSE(d.IsItemEnabled(res::IDC_EDIT_PASSWORD));
    EXPECT_FALSE(d.IsItemEnabled(res::IDC_EDIT_PORT));
    d.Click(res::IDC_RADIO_QMB31X);
    EXPECT_TRUE(d.IsItemEnabled(res::IDC_EDIT_USER));
    d.Click(ui::IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), ui::IDOK);
  EXPECT_EQ(dlg.m_strOutUser, "kept");
}

}  // namespace
