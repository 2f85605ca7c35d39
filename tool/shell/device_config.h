// The discovered-devices page: the devices discovery reports after a rescan, their self-check
// state, the locate lamp and bad-disk locate, and new network parameters for one device or,
// through the IP-range dialog, for the checked ones.
#pragma once

#include <functional>
#include <string>

#include "shell/address_walk.h"
#include "shell/device_config_engine.h"
#include "shell/list_rows.h"
#include "ui/dialog.h"
#include "ui/ui_thread.h"

class CDeviceConfig final : public ui::CDialog {
 public:
  // Takes the address of a device given one by hand, for a row of the main window's list.
  using AddressSink = std::function<void(const std::string&)>;

  CDeviceConfig(ui::IUiServices& services, IDiscovery& discovery, CAddressWalker::Probe probe, AddressSink configured);

  // A device reported while the rescan flag is set; on the UI thread.
  void AddRawDevice(const SFoundDevice& record);
  void ClearDiscoveredDevices();
  bool RescanFlag() const { return m_engine.RescanFlag(); }
  void EndRescan() { m_engine.EndRescan(); }
  CDeviceConfigEngine& Engine() { return m_engine; }
  CAddressWalker& Walker() { return m_walker; }
  ui::CListView* RawDevices() const { return m_listRawDevices; }
  // Closing: the probe under way ends; true once it has, by deadline.
  bool EndBackgroundWorkBy(CAddressWalker::Deadline deadline) { return m_walker.EndBy(deadline); }

  std::string m_strDevSerial, m_strDevVersion, m_strDevMac;

 protected:
  bool OnInitDialog() override;

 private:
  void OnClickDeviceList(ui::CNotify& n);
  void OnAutoConfigIp(ui::CNotify&);
  void OnManualConfigIp(ui::CNotify&);
  void OnLocate(ui::CNotify&);
  void OnLocateBadDisk(ui::CNotify&);
  void OnRescan(ui::CNotify&);
  void ShowSelfCheck();
  void Message(const std::string& text);

  CListRows m_rows;
  CDeviceConfigEngine m_engine;
  AddressSink m_configured;
  ui::CListView* m_listRawDevices = nullptr;
  ui::CUiPoster m_poster;
  // Declared last: its worker ends before the poster it posts through goes.
  CAddressWalker m_walker;
};
