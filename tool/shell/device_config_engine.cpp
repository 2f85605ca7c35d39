#include "shell/device_config_engine.h"

#include <algorithm>
#include <iterator>

#include "common/fill_text.h"

namespace {

constexpr const char* kRowSelectAll = "全选";
constexpr const char* kNotConfigured = "未配置";
constexpr const char* kStateNormal = "正常";
constexpr const char* kStateAbnormal = "异常";

// Addresses a device has before anyone set it up.
constexpr const char* kUnconfiguredAddresses[] = {"0.0.0.0", "127.0.0.1", "192.168.0.100", "192.168.0.101"};

// 0 gives no text, 1 the normal text, and every other value, negative ones included, the abnormal
// one.
std::string StateText(int state) {
  if (state == 0) return {};
  return state == 1 ? kStateNormal : kStateAbnormal;
}

std::string Pair(int first, int second) { return FillText("%d/%d", {std::to_string(first), std::to_string(second)}); }

}  // namespace

void CDeviceConfigEngine::SetUp() {
  if (m_rows.Count() == 0) m_rows.Insert(0, kRowSelectAll);
}

// Serial "S1" with unit 2 and controller 2 becomes "S1-B"; with unit 3, or with controller 0, it
// stays "S1".
std::string CDeviceConfigEngine::ShownSerial(const SFoundDevice& record) {
  if (record.unit == 2 || record.unit == 4) {
    if (record.controller == 1) return record.serial + "-A";
    if (record.controller == 2) return record.serial + "-B";
  }
  return record.serial;
}

bool IsUnconfiguredAddress(const std::string& ip) {
  return std::find(std::begin(kUnconfiguredAddresses), std::end(kUnconfiguredAddresses), ip) !=
         std::end(kUnconfiguredAddresses);
}

std::string CDeviceConfigEngine::ShownAddress(const std::string& ip) {
  return IsUnconfiguredAddress(ip) ? kNotConfigured : ip;
}

bool CDeviceConfigEngine::AddRawDevice(const SFoundDevice& record) {
  // The MAC decides whether a device is listed already; a repeated report changes neither its row
  // nor its record.
  if (DeviceOfMac(record.mac) || record.listed != 1 || record.kind != 2) return false;
  SRawDeviceInfo device{ShownSerial(record), record.mac, record};
  const int row = m_rows.Count();
  m_rows.Insert(row, device.m_strSerial);
  m_rows.SetText(row, 1, record.model);
  m_rows.SetText(row, 2, ShownAddress(record.ip));
  m_arrRawDevice.push_back(std::move(device));
  return true;
}

void CDeviceConfigEngine::ClearDiscoveredDevices() {
  while (m_rows.Count() > 0) m_rows.Delete(m_rows.Count() - 1);
  m_arrRawDevice.clear();
}

void CDeviceConfigEngine::Rescan() {
  ClearDiscoveredDevices();
  m_discovery.Clearup();
  // Set before the inquiry goes out, so even an early answer finds the flag set.
  m_bRescan = true;
  m_discovery.SendInquiry();
}

const SRawDeviceInfo* CDeviceConfigEngine::DeviceOfSerial(const std::string& serial) const {
  for (const SRawDeviceInfo& device : m_arrRawDevice) {
    if (device.m_strSerial == serial) return &device;
  }
  return nullptr;
}

const SRawDeviceInfo* CDeviceConfigEngine::DeviceOfMac(const std::string& mac) const {
  for (const SRawDeviceInfo& device : m_arrRawDevice) {
    if (device.m_strMac == mac) return &device;
  }
  return nullptr;
}

const SRawDeviceInfo* CDeviceConfigEngine::DeviceOfRow(int row, bool last) const {
  if (row < 0 || row >= m_rows.Count()) return nullptr;
  const std::string serial = m_rows.Text(row, 0);
  if (!last) return DeviceOfSerial(serial);
  // Searches from the back, so of two devices with the same shown serial the one listed later is
  // found.
  const auto found = std::find_if(m_arrRawDevice.rbegin(), m_arrRawDevice.rend(),
                                  [&](const SRawDeviceInfo& d) { return d.m_strSerial == serial; });
  return found == m_arrRawDevice.rend() ? nullptr : &*found;
}

const SRawDeviceInfo* CDeviceConfigEngine::Click(int row) {
  if (row < 0) return nullptr;
  // Stored even when the row has no device; a negative row keeps the earlier selection.
  m_nSelRow = row;
  return DeviceOfRow(row, true);
}

SSelfCheckTexts CDeviceConfigEngine::SelfCheck() {
  SSelfCheckTexts texts;
  if (m_nSelRow >= m_rows.Count()) return texts;
  const SRawDeviceInfo* device = DeviceOfRow(m_nSelRow);
  SSelfCheck state;
  if (!device || !m_discovery.GetSelfCheck(device->m_strMac, state)) return texts;
  texts.progress = std::clamp(state.progress, 0, 100);
  texts.memory = state.memory;
  texts.temperature = StateText(state.temperature);
  texts.fan = StateText(state.fan);
  texts.power = StateText(state.power);
  if (state.portsTotal != -1 && state.portsUp != -1) texts.ports = Pair(state.portsUp, state.portsTotal);
  // At 100 with 11 of 12 disks normal the text is "11/12" and the button is enabled; 12 of 12
  // leaves the button as it is. With other progress, or a count of -1, the text stays empty and
  // the button is disabled.
  if (state.progress == 100 && state.disksTotal != -1 && state.disksNormal != -1) {
    texts.disks = Pair(state.disksNormal, state.disksTotal);
    texts.badDisk = state.disksNormal != state.disksTotal ? SSelfCheckTexts::BadDiskButton::Enable
                                                          : SSelfCheckTexts::BadDiskButton::Keep;
  } else {
    texts.badDisk = SSelfCheckTexts::BadDiskButton::Disable;
  }
  return texts;
}

void CDeviceConfigEngine::Locate() {
  // kNoSelRow is 1000, so even in a list longer than that the marker is not taken for a real row.
  if (m_nSelRow > 999) return;
  if (const SRawDeviceInfo* device = DeviceOfRow(m_nSelRow)) m_discovery.SendLamp(device->m_strMac);
}

void CDeviceConfigEngine::LocateBadDisks(const std::string& mac) { m_discovery.LocateBadDisks(mac); }

SNetParam CDeviceConfigEngine::NetParamFor(const SFoundDevice& record, const std::string& ip, const std::string& mask,
                                           const std::string& gateway, bool single) {
  SNetParam param;
  param.ip = ip;
  param.mask = mask;
  param.gateway = gateway;
  // Only the single-device setting carries this text over; the record values below are copied in
  // both cases.
  if (single) param.text48 = record.text340;
  param.text176 = record.text386;
  param.value304 = record.value116;
  param.byte306 = record.byte432;
  param.value308 = record.value436;
  return param;
}

const SRawDeviceInfo* CDeviceConfigEngine::ManualTarget() const {
  if (m_nSelRow < 0 || m_nSelRow >= kNoSelRow) return nullptr;
  return DeviceOfRow(m_nSelRow);
}

int CDeviceConfigEngine::ManualConfig(const std::string& mac, const std::string& ip, const std::string& mask,
                                      const std::string& gateway) {
  const SRawDeviceInfo* device = DeviceOfMac(mac);
  // The device may have been cleared while its address was probed; 0 then means discovery was not
  // asked.
  if (!device) return 0;
  return m_discovery.ModifyNetParam(mac, NetParamFor(device->m_record, ip, mask, gateway, true));
}

int CDeviceConfigEngine::CheckedRowCount() const {
  int count = 0;
  // Every row counts, a checked "全选" row included.
  for (int row = 0; row < m_rows.Count(); ++row) count += m_rows.Checked(row) ? 1 : 0;
  return count;
}
