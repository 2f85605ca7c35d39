// Discovery through the vendor's LAN discovery library.
#pragma once

#include <mutex>

#include "shell/discovery.h"

struct DiscoveryRecord;

class COlvoDiscovery final : public IDiscovery {
 public:
  ~COlvoDiscovery() override;
  void Start(FoundCallback callback) override;
  void SendInquiry() override;
  void Stop() override;
  void Clearup() override;
  void SendLamp(const std::string& mac) override;
  bool GetSelfCheck(const std::string& mac, SSelfCheck& state) override;
  void LocateBadDisks(const std::string& mac) override;
  int ModifyNetParam(const std::string& mac, const SNetParam& param) override;

  // The library's callback; user data is this object.
  static void OnDeviceFound(DiscoveryRecord* record, void* user);
  // The copy of a record the program keeps.
  static SFoundDevice CopyOf(const DiscoveryRecord& record);

 private:
  std::mutex m_callbackLock;  // guards m_callback against Stop while the library calls in
  FoundCallback m_callback;
  bool m_started = false;
};
