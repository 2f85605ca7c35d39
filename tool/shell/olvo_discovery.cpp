#include "shell/olvo_discovery.h"

#include <olvo.h>

#include <cstring>
#include <string>

namespace {
// The library's texts may lack their terminator; never read past the field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}
}  // namespace

COlvoDiscovery::~COlvoDiscovery() { Stop(); }

void COlvoDiscovery::Start(FoundCallback callback) {
  {
    std::lock_guard<std::mutex> hold(m_callbackLock);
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
    OLVO_Stop();
    m_started = false;
  }
  std::lock_guard<std::mutex> hold(m_callbackLock);
  m_callback = nullptr;
}

void COlvoDiscovery::OnDeviceFound(DiscoveryRecord* record, void* user) {
  if (!record || !user) return;
  auto* self = static_cast<COlvoDiscovery*>(user);
  const DiscoveryRecord* found = record;
  SFoundDevice device;
  device.serial = FieldText(found->serial);
  device.ip = FieldText(found->ipv4);
  device.version = FieldText(found->version);
  device.model = FieldText(found->model);
  device.event = found->event;
  FoundCallback callback;
  {
    std::lock_guard<std::mutex> hold(self->m_callbackLock);
    callback = self->m_callback;
  }
  if (callback) callback(device);  // no lock held across the callback
}
