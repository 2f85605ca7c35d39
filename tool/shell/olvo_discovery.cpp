/*
 * Adapts the C functions of the OLVO library to IDiscovery, translating between its fixed-size
 * records and strings. Start registers OnDeviceFound with this object as the user pointer; each
 * report is copied into an SFoundDevice and passed to the stored callback. The library reports on
 * its own thread, so m_callback is touched only under m_callbackLock.
 */
#include "shell/olvo_discovery.h"

#include <olvo.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
// The library's texts may lack their terminator; never read past the field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

// A text cut to its field, always terminated; the record was zero-filled.
template <size_t N>
void PutText(char (&field)[N], const std::string& text) {
  // At most N - 1 bytes are copied, so the last byte stays zero: a 20-character text in a 16-byte
  // field keeps 15. This holds only for a field that was zeroed beforehand.
  std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}
}  // namespace

// The library holds a pointer to this object, so it has to be stopped before the object goes.
COlvoDiscovery::~COlvoDiscovery() { Stop(); }

void COlvoDiscovery::Start(FoundCallback callback) {
  {
    std::lock_guard<std::mutex> hold(m_callbackLock);
    // Stored before the library starts, so that even the first report finds it. A second Start
    // only swaps the callback.
    m_callback = std::move(callback);
  }
  if (m_started) return;
  m_started = true;
  OLVO_Start(&COlvoDiscovery::OnDeviceFound, 0, this);
}

void COlvoDiscovery::SendInquiry() {
  if (m_started) OLVO_SendInquiry();
}

void COlvoDiscovery::Stop() {
  if (m_started) {
    // Called without the lock: OnDeviceFound takes the same lock, so holding it while the library
    // waits for a running report would deadlock.
    OLVO_Stop();
    m_started = false;
  }
  std::lock_guard<std::mutex> hold(m_callbackLock);
  m_callback = nullptr;
}

void COlvoDiscovery::Clearup() { OLVO_Clearup(); }

void COlvoDiscovery::SendLamp(const std::string& mac) { OLVO_SendLamp(mac.c_str(), 1); }

bool COlvoDiscovery::GetSelfCheck(const std::string& mac, SSelfCheck& state) {
  SelfCheckRecord record{};
  record.size = static_cast<int32_t>(sizeof record);
  // On any result but 1 the caller's state is left untouched, so its defaults such as -1 for "none
  // reported" survive.
  if (OLVO_GetDeviceConfigByMAC(mac.c_str(), OLVO_CONFIG_SELF_CHECK, 0, 0, &record, sizeof record) != 1) return false;
  state.disksTotal = record.disks_total;
  state.disksNormal = record.disks_normal;
  state.memory = FieldText(record.memory);
  state.progress = record.progress;
  state.temperature = record.temperature;
  state.fan = record.fan;
  state.power = record.power;
  state.portsTotal = record.ports_total;
  state.portsUp = record.ports_up;
  return true;
}

void COlvoDiscovery::LocateBadDisks(const std::string& mac) {
  OLVO_GetDeviceConfigByMAC(mac.c_str(), OLVO_CONFIG_LOCATE_BAD_DISKS, 0, 0, nullptr, 0);
}

int COlvoDiscovery::ModifyNetParam(const std::string& mac, const SNetParam& param) {
  // The braces zero the record, which PutText relies on for its terminators.
  NetParamRecord record{};
  PutText(record.ipv4, param.ip);
  PutText(record.mask, param.mask);
  PutText(record.gateway, param.gateway);
  PutText(record.text48, param.text48);
  PutText(record.text176, param.text176);
  record.value304 = param.value304;
  record.byte306 = param.byte306;
  record.value308 = param.value308;
  return OLVO_ModifyDeviceNetParam(mac.c_str(), "", &record);
}

SFoundDevice COlvoDiscovery::CopyOf(const DiscoveryRecord& found) {
  SFoundDevice device;
  device.serial = FieldText(found.serial);
  device.ip = FieldText(found.ipv4);
  device.version = FieldText(found.version);
  device.model = FieldText(found.model);
  device.event = found.event;
  device.mac = FieldText(found.mac);
  device.text340 = FieldText(found.text340);
  device.text386 = FieldText(found.text386);
  device.value116 = found.value116;
  device.byte432 = found.byte432;
  device.value436 = found.value436;
  device.listed = found.listed;
  device.kind = found.kind;
  device.unit = found.unit;
  device.controller = found.controller;
  return device;
}

void COlvoDiscovery::OnDeviceFound(DiscoveryRecord* record, void* user) {
  if (!record || !user) return;
  auto* self = static_cast<COlvoDiscovery*>(user);
  const SFoundDevice device = CopyOf(*record);  // the library may free its record after the call
  FoundCallback callback;
  {
    std::lock_guard<std::mutex> hold(self->m_callbackLock);
    // Calling a copy lets Start or Stop replace m_callback meanwhile, and the callback may itself
    // call Start without blocking on the lock. After Stop the copy is empty and the report is
    // dropped.
    callback = self->m_callback;
  }
  if (callback) callback(device);  // no lock held across the callback
}
