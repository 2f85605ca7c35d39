#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>

#include "fakes.h"
#include "layout_check.h"
#include "res/ids.h"
#include "res/templates.h"
#include "shell/add_ip_dlg.h"
#include "shell/set_ip_group.h"
#include "shell/settings_source.h"
#include "shell/tessaly_dlg.h"
#include "ui/recording_services.h"

namespace {

void Settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

class Layout : public testing::Test {
 protected:
  void SetUp() override {
    dlg = std::make_unique<CTessalyDlg>(
        SShellServices{services, sessions, discovery, SettingsSoftVersion, SettingsDefaultPassword, false});
    ASSERT_TRUE(dlg->CreateWindow(nullptr, false));
    dlg->Window()->show();
    Settle();
  }
  // The window at its least size and at a larger one.
  std::vector<QSize> Sizes() const {
    const QSize least = dlg->Window()->minimumSize();
    return {least, least + QSize(260, 180)};
  }

  ui::CRecordingUiServices services;
  CFakeSessions sessions;
  CFakeDiscovery discovery;
  std::unique_ptr<CTessalyDlg> dlg;
};

TEST_F(Layout, EveryPageFitsTheWindowAtEverySize) {
  QWidget* window = dlg->Window();
  for (const QSize size : Sizes()) {
    window->resize(size);
    Settle();
    for (int tab = 0; tab < dlg->TabPages()->GetItemCount(); ++tab) {
      SCOPED_TRACE(dlg->TabPages()->GetItemText(tab) + " at " + std::to_string(window->width()) + "x" +
                   std::to_string(window->height()));
      dlg->SelectTab(res::IDC_TAB_PAGES, tab);
      Settle();
      layout_check::ExpectLaidOut(window);
    }
  }
}

// Forty devices' lines, as a run over many devices leaves a log.
std::string ManyDevices(const std::string& line) {
  std::string text;
  for (int n = 1; n <= 40; ++n) text += "[ERR] 127.0.51." + std::to_string(n) + line + "\r\n";
  return text;
}

TEST_F(Layout, EveryStatusAndLogShowsAWholeLineOfARunsText) {
  struct Case {
    int tab;
    ui::CDialog* page;
    int id;
    std::string text;  // as the page's run puts it there
  };
  const Case cases[] = {
      {0, &dlg->PatchPage(), res::IDC_PATCH_STATUS, "Upgrading connected device\u2026 Result will show later.\r\n"},
      {0, &dlg->PatchPage(), res::IDC_PATCH_LOG, ManyDevices(" Failed to upload upgrade patch: a.bin.ret: -101")},
      {1, &dlg->BaseUpPage(), res::IDC_BASE_STATUS, "127.0.51.3升级包打入完毕，等待重启完成\r\n"},
      {1, &dlg->BaseUpPage(), res::IDC_BASE_STATUS, "127.0.51.3正在上传升级包:keldos-201312171001-C-Clear_system-R7.bin"},
      {1, &dlg->BaseUpPage(), res::IDC_BASE_LOG, ManyDevices("升级失败，升级包:keldos-201312171001-C-Clear_system-R7.bin上传失败")},
      {2, &dlg->LogDownPage(), res::IDC_DOWN_STATUS, "下载准备中，尝试连接设备..."},
      {2, &dlg->LogDownPage(), res::IDC_DOWN_STATUS, ManyDevices("开始下载")},
      {2, &dlg->LogDownPage(), res::IDC_DOWN_LOG, ManyDevices("[ERR] 未能探测到设备，未知错误")},
      {3, &dlg->FileAnalysisPage(), res::IDC_ANALYSE_STATUS, "正在分析: maintain_127.0.51.3.log.tar.gz\r\n"},
      {3, &dlg->FileAnalysisPage(), res::IDC_SUMMARY_STATUS, "正在汇总: maintain_127.0.51.3.log.tar.gz"},
      {3, &dlg->FileAnalysisPage(), res::IDC_ANALYSE_RESULT, ManyDevices(" 分析完成")},
      {4, &dlg->DevScanPage(), res::IDC_SCAN_STATUS, "正在扫描存储设备，剩余时间299(s)"},
      {4, &dlg->DevScanPage(), res::IDC_SCAN_STATUS, "全部升级任务最终结果如下：\r\n" + ManyDevices("升级成功")},
      {4, &dlg->DevScanPage(), res::IDC_SCAN_LOG, ManyDevices(":进度:50")},
  };
  QWidget* window = dlg->Window();
  for (const QSize size : Sizes()) {
    window->resize(size);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
      dlg->SelectTab(res::IDC_TAB_PAGES, c.tab);
      c.page->SetItemText(c.id, c.text);
      Settle();
      layout_check::ExpectLaidOut(window);
    }
  }
}

TEST_F(Layout, TheWindowGrowsAndTheListsAndLogsWithIt) {
  struct Case {
    int tab;  // the page is laid out while it is shown
    const ui::CDialog* dialog;
    int id;
  };
  const Case cases[] = {
      {0, dlg.get(), res::IDC_LIST_DEVICE},          {0, dlg.get(), res::IDC_TAB_PAGES},
      {0, &dlg->PatchPage(), res::IDC_PATCH_LOG},    {1, &dlg->BaseUpPage(), res::IDC_LIST_BASE_DEVICES},
      {1, &dlg->BaseUpPage(), res::IDC_BASE_LOG},    {2, &dlg->LogDownPage(), res::IDC_DOWN_LOG},
      {3, &dlg->FileAnalysisPage(), res::IDC_ANALYSE_RESULT}, {4, &dlg->DevScanPage(), res::IDC_SCAN_LOG},
      {5, &dlg->ProductPage(), res::IDC_LIST_DOC},   {6, &dlg->DeviceConfigPage(), res::IDC_LIST_RAW_DEVICES},
  };
  QWidget* window = dlg->Window();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    dlg->SelectTab(res::IDC_TAB_PAGES, c.tab);
    window->resize(Sizes()[0]);
    Settle();
    const QSize before = c.dialog->GetDlgItem(c.id)->size();
    window->resize(Sizes()[1]);
    Settle();
    const QSize after = c.dialog->GetDlgItem(c.id)->size();
    EXPECT_GT(after.width(), before.width());
    EXPECT_GT(after.height(), before.height());
  }
}

TEST_F(Layout, EveryDialogFits) {
  CAddIpDlg add(services, "");
  CSetIPGroup range(services, dlg->DeviceConfigPage());
  ui::CDialog about(res::Template(res::IDD_ABOUTBOX), services);
  for (ui::CDialog* box : {static_cast<ui::CDialog*>(&add), static_cast<ui::CDialog*>(&range), &about}) {
    SCOPED_TRACE(box->Template().id);
    ASSERT_TRUE(box->CreateWindow(dlg->Window(), false));
    box->Window()->show();
    Settle();
    layout_check::ExpectLaidOut(box->Window());
    box->DestroyWindow();
  }
}

}  // namespace
