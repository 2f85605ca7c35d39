// The IP-range dialog: free addresses of one range for the devices checked on the
// discovered-devices page, with one mask and one gateway, probed away from the UI thread.
#pragma once

#include <vector>

#include "shell/device_config.h"
#include "shell/ip_range.h"
#include "ui/controls.h"
#include "ui/dialog.h"

class CSetIPGroup final : public ui::CDialog {
 public:
  CSetIPGroup(ui::IUiServices& services, CDeviceConfig& page);
  ~CSetIPGroup() override;

  const std::vector<SRangeRow>& Rows() const { return m_rows; }
  bool Walking() const { return m_walkId != 0; }

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  void FindFreeAddresses(ui::CNotify&);
  void ApplyRangeAddresses(ui::CNotify&);
  void WalkDone(const std::vector<std::string>& free);
  void ShowRows();
  void Message(const std::string& text);

  CDeviceConfig& m_page;
  ui::CListView* m_listRange = nullptr;
  std::vector<SRangeRow> m_rows;  // what m_listRange shows
  // This dialog's walk while it runs or waits for the page's own probe first; 0 none.
  unsigned m_walkId = 0;
};
